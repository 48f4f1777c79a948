// The panel's shared routines.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace panel {

// True when a directory search finds anything for `path`: an existing file
// or directory (a dangling symbolic link counts, as its entry exists), or,
// when the last path element holds the wildcards * or ?, any such entry of
// its directory matching it. A FIFO, socket or device (or a link to one) is
// not found: the files checked are the ones the panel then reads. An empty
// path gives false.
bool FileExists(const std::string& path);

// True when `name` matches `pattern`, where * stands for any run of
// characters and ? for one character; everything else matches itself.
bool MatchesWildcards(const std::string& name, const std::string& pattern);

// --- starting the engine and waiting for it ------------------------------------

// Splits a command line into its items: a double-quoted item is taken as it
// stands between its quotes (nothing inside is escaped), other items end at
// a blank.
QStringList SplitCommandLine(const QString& commandLine);

// A program and its arguments, as started (never through a shell).
struct ProgramLaunch {
    QString program;
    QStringList arguments;
};

// The terminal emulator to show the engine in (x-terminal-emulator, else
// xterm); empty when there is no display or no terminal emulator.
QString FindTerminalEmulator();

// The program the panel runs inside a terminal window (marlo-engine-start):
// beside the panel (the build tree), else in the installed helpers' folder;
// empty when neither has it.
QString FindEngineStarter();

// The command line's items started directly, or inside `terminal` (-e) when
// it is not empty, through `starter` (which writes the engine's process id
// to `pidFile`) when that is not empty.
ProgramLaunch MakeProgramLaunch(const QStringList& items, const QString& terminal, const QString& starter = {},
                                const QString& pidFile = {});

// Starts the command line's first item as a program with the others as its
// arguments, in a visible terminal window when one can be had (window style
// 1: a normal, activated window, where the user can answer the engine's
// pause), else with the panel's own standard streams. Window style 0 (no
// window) runs it directly with the panel's output and its standard input
// at its end, so that a pause for a key ends at once; `workingDirectory` is
// its current folder (empty: the panel's). Returns when the engine has
// ended, or when `stopWaiting` says the panel is ending (the engine is then
// left running). The wait polls every 100 ms and lets the window handle its
// events once per poll; there is no time limit. False when the program could
// not be started.
bool ShellAndWait(const QString& commandLine, int windowStyle, const QString& workingDirectory = {},
                  const std::function<bool()>& stopWaiting = {});

// ShellAndWait's work with the terminal and starter given (empty terminal:
// the program runs directly). In a terminal, the wait follows the engine's
// own process, not the terminal's: a terminal that returns at once (its
// window handed to a running instance) does not end it. A terminal that
// ends without the engine ever starting gives false after a few seconds.
// `inputAtEnd`: the program's standard input is at its end (no terminal).
bool StartAndWait(const QStringList& items, const QString& terminal, const QString& starter,
                  const QString& workingDirectory = {}, const std::function<bool()>& stopWaiting = {},
                  bool inputAtEnd = false);

} // namespace panel
