#include "room-engine/Matcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace oreille {

namespace {

float RowDistance(const float* a, const float* b, std::size_t dimension)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < dimension; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

} // namespace

float CompareWords(const Features& first, const Features& second)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    if (n == 0 || m == 0 || first.dimension != second.dimension)
        return kUnreachable;
    if (n > 2 * m || m > 2 * n)
        return kUnreachable;
    const std::size_t dimension = first.dimension;

    // Local distances, then the accumulated costs; both (n+2) x (m+2) with
    // border rows and columns of "unreachable" so that the steps need no
    // bounds tests.
    const std::size_t width = m + 2;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    thread_local std::vector<float> local;
    thread_local std::vector<float> cost;
    local.assign((n + 2) * width, 0.0f);
    cost.assign((n + 2) * width, kInf);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m; ++j)
            local[(i + 2) * width + j + 2] = RowDistance(first.Row(i), second.Row(j), dimension);

    auto d = [&](std::size_t i, std::size_t j) { return local[i * width + j]; };
    auto g = [&](std::size_t i, std::size_t j) -> float& { return cost[i * width + j]; };
    g(2, 2) = 2.0f * d(2, 2);
    for (std::size_t i = 2; i < n + 2; ++i) {
        for (std::size_t j = 2; j < m + 2; ++j) {
            if (i == 2 && j == 2)
                continue;
            // A step weighs the sum of its moves (diagonal 2, across and
            // down 1), so every path from (1,1) to (n,m) weighs n + m.
            const float diagonal = g(i - 1, j - 1) + 2.0f * d(i, j);
            const float across = g(i, j - 1) + d(i, j);
            const float down = g(i - 1, j) + d(i, j);
            g(i, j) = std::min(diagonal, std::min(across, down));
        }
    }
    const float total = g(n + 1, m + 1);
    if (!std::isfinite(total))
        return kUnreachable;
    return total / static_cast<float>(n + m);
}

const DecisionSettings& DefaultDecision()
{
    static const DecisionSettings settings;
    return settings;
}

Verdict Decide(const std::vector<EntryDistance>& entries, const DecisionSettings& settings)
{
    // Best distance of each word, and the order in which words first won.
    std::map<std::string, float> best;
    Verdict verdict;
    for (const EntryDistance& e : entries) {
        if (!(e.distance < kUnreachable))
            continue;
        auto [it, inserted] = best.try_emplace(e.word, e.distance);
        if (!inserted && e.distance < it->second)
            it->second = e.distance;
        if (e.distance < verdict.distance) {
            verdict.distance = e.distance;
            verdict.word = e.word;
            verdict.entry = static_cast<std::size_t>(&e - entries.data());
        }
    }
    if (verdict.word.empty() && verdict.distance >= kUnreachable)
        return verdict;
    for (const auto& [word, distance] : best)
        if (word != verdict.word && distance < verdict.otherDistance)
            verdict.otherDistance = distance;
    const bool withinCap = verdict.distance <= settings.absoluteCap;
    const bool clearlyCloser =
        verdict.otherDistance >= kUnreachable || verdict.distance <= settings.relativeRatio * verdict.otherDistance;
    verdict.recognised = withinCap && clearlyCloser;
    verdict.tooFar = !withinCap;
    return verdict;
}

Verdict DecideInVocabulary(const std::vector<EntryDistance>& entries, const std::vector<Features>& templates,
                           const DecisionSettings& settings)
{
    Verdict verdict = Decide(entries, settings);
    if (!verdict.recognised || templates.size() != entries.size())
        return verdict;
    const Features& best = templates[verdict.entry];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].word != verdict.word)
            verdict.vocabularyDistance = std::min(verdict.vocabularyDistance, CompareWords(best, templates[i]));
    if (verdict.vocabularyDistance < kUnreachable
        && verdict.distance > settings.vocabularyRatio * verdict.vocabularyDistance) {
        verdict.recognised = false;
        verdict.tooFar = true;
    }
    return verdict;
}

} // namespace oreille
