#pragma once
// One round of a PulseAudio main loop bounded by a deadline: the server
// queries of the capture layer wait for their answers this way, so that a
// server that never answers costs at most the caller's time limit.

#include <pulse/mainloop.h>

#include <chrono>

namespace capture {

// Runs one round of the loop, waiting at most until the deadline; false
// when the deadline has passed or the loop failed.
inline bool IterateUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0)
        return false;
    if (pa_mainloop_poll(loop) < 0)
        return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

} // namespace capture
