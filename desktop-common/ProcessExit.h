#pragma once
// The one way a program that has used the sound stack ends.

namespace desktop {

// Ends the process with `status` once its work is done and its output
// flushed, without the exit-time destructors: Qt Multimedia's PulseAudio
// engine (Qt 6.4) is torn down by one of them while its mainloop thread
// still runs, which now and then crashes a process that has finished
// everything else. Programs (and test programs) that record or play sound
// end through this instead of returning from main.
[[noreturn]] void ExitSkippingTeardown(int status);

} // namespace desktop
