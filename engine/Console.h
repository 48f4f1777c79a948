#pragma once
// Console output of the engine: standard output carries the engine's
// messages; the few lines that go to standard error must appear after what
// was already written to standard output when both share one terminal.

// Writes text to standard error, after flushing standard output.
void Console_Error(const char* text);

// perror(label) with the error number saved at the failure, after flushing
// standard output.
void Console_SystemError(const char* label, int savedErrno);

// The console pause: prints "Press any key to continue . . . " and waits for
// one key on a terminal (no Enter needed), else for one byte or end of input.
void Console_Pause();

// The temporary-files directory with a trailing '/': $TMPDIR when it is an
// absolute path, else /tmp/.
const char* Console_TempDirectory();
