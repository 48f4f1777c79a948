// A trial value of one of the endpointer's settings, given on a benchmark's
// command line as NAME=VALUE.
#pragma once

#include "endpointer/EndpointerSettings.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace endpointer_bench {

// False when the item is no NAME=VALUE of a known setting.
inline bool Override(endpointer::Settings& settings, const std::string& item)
{
    const auto equals = item.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = item.substr(0, equals);
    const double value = std::atof(item.c_str() + equals + 1);
    struct Field {
        const char* name;
        double* real;
        int* whole;
    };
    const Field fields[] = {
        {"marginDb", &settings.marginDb, nullptr},
        {"startMs", nullptr, &settings.startMs},
        {"hangoverMs", nullptr, &settings.hangoverMs},
        {"preRollMs", nullptr, &settings.preRollMs},
        {"postRollMs", nullptr, &settings.postRollMs},
        {"maxLengthMs", nullptr, &settings.maxLengthMs},
        {"floorRiseDbPerSecond", &settings.floorRiseDbPerSecond, nullptr},
        {"lowestFloorDb", &settings.lowestFloorDb, nullptr},
        {"backgroundPercentile", &settings.backgroundPercentile, nullptr},
        {"floorWindowMs", nullptr, &settings.floorWindowMs},
        {"floorWindowShare", &settings.floorWindowShare, nullptr},
        {"floorStepDb", &settings.floorStepDb, nullptr},
    };
    for (const Field& field : fields) {
        if (name != field.name)
            continue;
        if (field.real)
            *field.real = value;
        else
            *field.whole = static_cast<int>(value);
        return true;
    }
    return false;
}

// A benchmark's command line: each NAME=VALUE sets its setting, every
// other item is a file to read.
inline std::vector<std::string> SettingsAndFiles(int argc, char* argv[], endpointer::Settings& settings)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!Override(settings, argv[i]))
            files.emplace_back(argv[i]);
    }
    return files;
}

} // namespace endpointer_bench
