// Where the simulated port lives and the rule its folder and files must
// pass: the panel writes there, the robot simulator and the tests watch it.
// The byte of each address is a one-byte file `port-XXXX` (four lowercase
// hexadecimal digits) in a private folder. The default folder is the first
// of these that can be taken:
//   $XDG_RUNTIME_DIR/marlo        when XDG_RUNTIME_DIR is absolute (alone:
//                                 that folder is the user's own by design)
//   otherwise
//   $XDG_STATE_HOME/marlo/port    (XDG_STATE_HOME absolute, else
//                                 $HOME/.local/state/marlo/port with HOME
//                                 absolute), the missing folders made 0700
//   ($TMPDIR, else /tmp)/marlo-<uid>   the shared one, last (TMPDIR only
//                                 when absolute)
// Trailing '/' of the variables are left out, so that one folder has one
// spelling whatever the environment's.
//
// Any other user may create a name in a shared folder first. A folder is
// therefore taken only when it is a real directory (not a symbolic link),
// this user's own and writable by nobody else; a port file is opened without
// following a link, without waiting (a FIFO would block the open) and only
// when it is a regular file. The panel's backend and the simulator use these
// same functions, for the default folder and for one they are told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contracts {

// What the default folder depends on (null or relative values: unset).
struct SimulatedPortEnvironment {
    const char* xdgRuntimeDir = nullptr;
    const char* xdgStateHome = nullptr;
    const char* home = nullptr;
    const char* tmpDir = nullptr;
    unsigned uid = 0;
};
// This process's environment and effective user.
SimulatedPortEnvironment SimulatedPortEnvironmentOfThisProcess();

// The default folders, most preferred first (see above).
std::vector<std::string> SimulatedPortFolders(const SimulatedPortEnvironment& environment);

// "port-0378" for 0x378.
std::string SimulatedPortFileName(uint16_t address);

// A folder taken by the rule, open as `fd` (the caller closes it), or the
// reason it was refused (`fd` -1).
struct SimulatedPortFolderOpening {
    int fd = -1;
    std::string path;
    std::string refusal; // "<path>: <reason>"
};

// Makes `path` (0700) when it is absent, its parent being there (unless
// `makeWhenAbsent` is false), then opens it when it passes the rule.
SimulatedPortFolderOpening OpenSimulatedPortFolder(const std::string& path, bool makeWhenAbsent = true);

// The first default folder that passes the rule, made when absent (under the
// state folder, with its missing parents); when none does, the refusal names
// the reason of each, and `path` is the last one tried.
SimulatedPortFolderOpening OpenDefaultSimulatedPortFolder(const SimulatedPortEnvironment& environment);
SimulatedPortFolderOpening OpenDefaultSimulatedPortFolder();

// Makes the missing folders above `path` (0700 each); "" or the reason.
std::string MakeParentFolders(const std::string& path);

// A port file opened in a folder taken by the rule, as `fd`; or `missing`
// (no such file), or the reason it was refused.
struct SimulatedPortFileOpening {
    int fd = -1;
    bool missing = false;
    std::string refusal;
};

// Opens `name` in `folderFd` with `accessMode` (O_RDONLY or O_RDWR),
// following no link and without waiting; only a regular file is kept. The
// descriptor is blocking again once it is known to be a regular file.
SimulatedPortFileOpening OpenSimulatedPortFile(int folderFd, const std::string& name, int accessMode);

} // namespace contracts
