// Where the simulated port lives: the panel writes there, the robot
// simulator and the tests watch it. The byte of each address is a one-byte
// file `port-XXXX` (four lowercase hexadecimal digits) in a private folder:
//   $XDG_RUNTIME_DIR/marlo                 when XDG_RUNTIME_DIR is absolute
//   ($TMPDIR, else /tmp)/marlo-<uid>       otherwise (TMPDIR only when absolute)
// Trailing '/' of either variable are left out, so that one folder has one
// spelling whatever the environment's.
#pragma once

#include <cstdint>
#include <string>

namespace contracts {

// The folder from the environment's values (null or relative: unset).
std::string SimulatedPortFolder(const char* xdgRuntimeDir, const char* tmpDir, unsigned uid);
// The same from this process's environment and effective user.
std::string SimulatedPortFolder();

// "port-0378" for 0x378.
std::string SimulatedPortFileName(uint16_t address);

} // namespace contracts
