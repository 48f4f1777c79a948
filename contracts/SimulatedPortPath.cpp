#include "contracts/SimulatedPortPath.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace contracts {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string SimulatedPortFolder(const char* xdgRuntimeDir, const char* tmpDir, unsigned uid)
{
    if (IsAbsolute(xdgRuntimeDir)) {
        const std::string base = WithoutTrailingSlashes(xdgRuntimeDir);
        return (base == "/" ? "" : base) + "/marlo";
    }
    const std::string base = IsAbsolute(tmpDir) ? WithoutTrailingSlashes(tmpDir) : "/tmp";
    return (base == "/" ? "" : base) + "/marlo-" + std::to_string(uid);
}

std::string SimulatedPortFolder()
{
    return SimulatedPortFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), geteuid());
}

std::string SimulatedPortFileName(uint16_t address)
{
    char name[16];
    std::snprintf(name, sizeof name, "port-%04x", static_cast<unsigned>(address));
    return name;
}

} // namespace contracts
