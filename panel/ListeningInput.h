// Where the panel's continuous listening takes its sound from: the same
// default input as Record, through a capture device that keeps nothing, or
// (in tests) sound fed by hand. The interface is the listening library's.
#pragma once

#include "listening/ListeningInput.h"

#include <QString>

#include <memory>

namespace panel {

using ListeningInput = listening::ListeningInput;

// The sound server's default input (the capture's own choice of input).
std::unique_ptr<ListeningInput> DefaultListeningInput();

// Why the default input could not start, and what to do, for the user: no
// sound server answers, or it has no input that records.
QString ListeningInputFailure();

} // namespace panel
