// A listening input on the sound server's own client library
// (capture::PulseRecorder): pieces recorded on its thread are handed to the
// listener on the thread that made the input, through its event loop.
#pragma once

#include "listening/ListeningInput.h"

#include <memory>
#include <string>

namespace listening {

// How long a start may wait for the server (a hung one counts as absent).
inline constexpr int kPulseStartTimeoutMs = 2000;
// The pieces the server delivers: short beside the endpointer's hangover.
inline constexpr int kPulsePieceMs = 40;

// `source` empty: the server's default source.
std::unique_ptr<ListeningInput> PulseListeningInput(const std::string& source);

} // namespace listening
