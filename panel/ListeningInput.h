// Where the panel's continuous listening takes its sound from: the same
// default input as Record, through a capture device that keeps nothing, or
// (in tests) sound fed by hand. The interface is the listening library's.
#pragma once

#include "listening/ListeningInput.h"

#include <memory>

namespace panel {

using ListeningInput = listening::ListeningInput;

// The sound server's default input (the capture's own choice of input).
std::unique_ptr<ListeningInput> DefaultListeningInput();

} // namespace panel
