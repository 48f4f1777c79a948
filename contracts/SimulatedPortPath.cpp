/*
 * Chooses, makes and opens the folder of the port files, then opens single files inside it. The
 * environment becomes an ordered list of candidate folders; each is made if needed, opened, and
 * checked through its descriptor, and the first that passes is returned. Failures travel as text
 * in the returned structs, with the descriptor left at -1. A caller opens the folder first and
 * passes its descriptor on to the file opening, so that the name is looked up in the very folder
 * that was checked.
 */
#include "contracts/SimulatedPortPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace contracts {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// The folder without trailing '/'; "" for the root, so that appending
// "/name" gives one spelling.
std::string Base(const char* path)
{
    std::string base = path;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// An empty result means that neither variable is absolute; DefaultFolders then leaves the state
// folder out.
std::string StateFolder(const SimulatedPortEnvironment& environment)
{
    if (IsAbsolute(environment.xdgStateHome))
        return Base(environment.xdgStateHome);
    if (IsAbsolute(environment.home))
        return Base(environment.home) + "/.local/state";
    return {};
}

std::string SharedFolder(const SimulatedPortEnvironment& environment)
{
    // A TMPDIR of "/" gives an empty base and so "/marlo-1000" for uid 1000, while a relative one
    // falls back to /tmp.
    const std::string base = IsAbsolute(environment.tmpDir) ? Base(environment.tmpDir) : "/tmp";
    return base + "/marlo-" + std::to_string(environment.uid);
}

std::string ModeText(mode_t mode)
{
    char text[8];
    // The mask drops the file type and leaves at most four octal digits, so the text fits: 040775
    // becomes "0775".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the folder open as `fd` cannot hold the port files; "" when it can.
std::string FolderRefusal(int fd)
{
    struct stat info { };
    if (fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a directory";
    if (info.st_uid != geteuid())
        return "belongs to user " + std::to_string(info.st_uid) + ", not to this user (" + std::to_string(geteuid())
            + ")";
    // 022 is the write bit of group and others: 0775 & 022 is 020 and is refused, 0755 gives 0 and
    // passes. Read access for others is no reason to refuse.
    if ((info.st_mode & 022) != 0)
        return "other users may write in it (mode " + ModeText(info.st_mode) + ")";
    return {};
}

// Why `path` could not be opened as a folder, phrased from what stands there.
std::string OpenFailure(const std::string& path, int error)
{
    struct stat info { };
    // This look only words the message, the folder being refused already. A link opened with
    // O_DIRECTORY and O_NOFOLLOW can fail as ENOTDIR, which alone would not tell that it is a
    // link. `error` comes as a parameter because lstat may overwrite errno.
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return "is a symbolic link";
        if (!S_ISDIR(info.st_mode))
            return "not a directory";
    }
    return std::strerror(error);
}

struct DefaultFolder {
    std::string path;
    bool makeParents; // under the state folder, whose parents may be missing
};

std::vector<DefaultFolder> DefaultFolders(const SimulatedPortEnvironment& environment)
{
    // No fallback follows an absolute XDG_RUNTIME_DIR, even when its folder is refused. The
    // variable's own folder must exist, since only "marlo" is made in it.
    if (IsAbsolute(environment.xdgRuntimeDir))
        return {{Base(environment.xdgRuntimeDir) + "/marlo", false}};
    std::vector<DefaultFolder> folders;
    if (const std::string state = StateFolder(environment); !state.empty())
        folders.push_back({state + "/marlo/port", true});
    folders.push_back({SharedFolder(environment), false});
    return folders;
}

SimulatedPortFolderOpening Refused(const std::string& path, const std::string& reason)
{
    return {-1, path, path + ": " + reason};
}

} // namespace

SimulatedPortEnvironment SimulatedPortEnvironmentOfThisProcess()
{
    // The pointers lead into the process environment and are not copies, so a later setenv or
    // putenv may invalidate them.
    return {std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), std::getenv("TMPDIR"),
            static_cast<unsigned>(geteuid())};
}

std::vector<std::string> SimulatedPortFolders(const SimulatedPortEnvironment& environment)
{
    std::vector<std::string> folders;
    for (const DefaultFolder& folder : DefaultFolders(environment))
        folders.push_back(folder.path);
    return folders;
}

std::string SimulatedPortFileName(uint16_t address)
{
    char name[16];
    std::snprintf(name, sizeof name, "port-%04x", static_cast<unsigned>(address));
    return name;
}

SimulatedPortFolderOpening OpenSimulatedPortFolder(const std::string& path, bool makeWhenAbsent)
{
    // EEXIST is no failure here: whatever already has the name is judged by the open and the
    // checks below.
    if (makeWhenAbsent && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Refused(path, std::strerror(errno));
    // No link is followed, and the checks are made on the open folder: what
    // is checked is what is used.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refused(path, OpenFailure(path, errno));
    // From here the descriptor is either closed with a refusal or handed to the caller, so no path
    // leaks it.
    if (const std::string refusal = FolderRefusal(fd); !refusal.empty()) {
        close(fd);
        return Refused(path, refusal);
    }
    return {fd, path, ""};
}

std::string MakeParentFolders(const std::string& path)
{
    // The search starts at 1 to step over the leading '/', and the last component is left to
    // OpenSimulatedPortFolder: "/a/b/c" makes "/a", then "/a/b". Where a plain file holds one of
    // the names, mkdir gives EEXIST and the next level down fails.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return folder + ": " + std::strerror(errno);
    }
    return {};
}

SimulatedPortFolderOpening OpenDefaultSimulatedPortFolder(const SimulatedPortEnvironment& environment)
{
    SimulatedPortFolderOpening opened;
    std::string refusals;
    for (const DefaultFolder& folder : DefaultFolders(environment)) {
        // Empty means either that no parents were asked for or that all of them are there now;
        // both go on to the open.
        const std::string parents = folder.makeParents ? MakeParentFolders(folder.path) : std::string();
        opened =
            parents.empty() ? OpenSimulatedPortFolder(folder.path) : Refused(folder.path, "cannot be made: " + parents);
        if (opened.fd >= 0)
            return opened;
        refusals += (refusals.empty() ? "" : "; ") + opened.refusal;
    }
    // The list holds at least one folder, so `opened` is the last refusal here; its path and fd of
    // -1 stay, and only the text is widened to cover every candidate.
    opened.refusal = refusals;
    return opened;
}

SimulatedPortFolderOpening OpenDefaultSimulatedPortFolder()
{
    return OpenDefaultSimulatedPortFolder(SimulatedPortEnvironmentOfThisProcess());
}

SimulatedPortFileOpening OpenSimulatedPortFile(int folderFd, const std::string& name, int accessMode)
{
    SimulatedPortFileOpening opening;
    const int fd = openat(folderFd, name.c_str(), accessMode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved because fstatat may change errno, and put back below so that the caller can still
        // read why the open failed. A dangling link is not `missing`: O_NOFOLLOW makes it fail
        // with ELOOP, not ENOENT.
        const int error = errno;
        struct stat info { };
        opening.missing = error == ENOENT;
        opening.refusal = fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)
            ? "is a symbolic link"
            : std::strerror(error);
        errno = error;
        return opening;
    }
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        opening.refusal = "not a regular file";
        return opening;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opening.fd = fd;
    return opening;
}

} // namespace contracts
