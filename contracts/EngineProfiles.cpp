/*
 * Identifies an engine by matching its output against the profile table, and derives from a
 * profile how a word's references are named.
 */
#include "contracts/EngineProfiles.h"

#include <algorithm>

namespace contracts {

const EngineProfile& EngineProfileOfBanner(std::string_view output)
{
    for (const EngineProfile& profile : kEngineProfiles) {
        // The " v" ends the name, so a longer name sharing its beginning does not match.
        const std::string start = std::string(profile.name) + " v";
        if (output.starts_with(start))
            return profile;
    }
    return kFallbackEngine;
}

std::string ReferenceStem(const EngineProfile& profile, std::string_view word, int take)
{
    std::string stem(word);
    if (profile.takes > 1)
        stem += '.' + std::to_string(take);
    return stem;
}

int MostTakesOfAnyEngine()
{
    int most = 1;
    for (const EngineProfile& profile : kEngineProfiles)
        most = std::max(most, profile.takes);
    return most;
}

} // namespace contracts
