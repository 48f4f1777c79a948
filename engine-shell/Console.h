#pragma once
// Console output of the engine: standard output carries the engine's
// messages; the few lines that go to standard error must appear after what
// was already written to standard output when both share one terminal.

#include <string>

// Writes text to standard error, after flushing standard output.
void Console_Error(const char* text);

// perror(label) with the error number saved at the failure, after flushing
// standard output.
void Console_SystemError(const char* label, int savedErrno);

// The console pause: prints "Press any key to continue . . . " and waits for
// one key on a terminal (no Enter needed), else for one byte or end of input.
void Console_Pause();

// The temporary-files directory with a trailing '/': $TMPDIR when it is set
// and not empty, else /tmp/. Null when $TMPDIR is set to a relative path,
// which names no one place.
const char* Console_TempDirectory();

// The run's private temporary folder: made fresh by mkdtemp (mode 0700,
// a name no other run or user can foresee) in the temporary-files
// directory. Its path with a trailing '/', or an empty text when $TMPDIR is
// relative or the folder cannot be made there (the reason printed:
// "Error: Impossible to create the temporary folder." on standard output,
// then the directory and the system's reason on standard error).
std::string Console_MakePrivateFolder();

// Removes the file `name` from the private folder, then the folder.
void Console_RemovePrivateFolder(const std::string& folder, const char* name);
