#pragma once
// Asks the PulseAudio server for the name of its default source. Qt lists the
// server's inputs but does not say which one is the server's default, so the
// capture asks the server itself.
#include <optional>
#include <string>

namespace capture {

// The default source's name, or nothing when no server answers within
// timeoutMs (no server, refused connection, hung server). Never starts a server.
std::optional<std::string> PulseDefaultSourceName(int timeoutMs);

} // namespace capture
