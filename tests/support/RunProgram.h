#pragma once
// Runs a program from an argument vector (no shell), with its own working
// directory, environment changes and standard input, and collects its
// standard output, standard error and exit status.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunOptions {
    std::string workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment; // set (value) for each name
    std::vector<std::string> unsetEnvironment;
    std::string input; // fed through a file on standard input
    bool mergeErrorIntoOutput = false; // one file for both, to see their order
    int userId = -1; // run as this user (and its group), when >= 0
    int timeoutSeconds = 60; // killed after this long: a hang fails, it does not stall
    unsigned long long addressSpaceBytes = 0; // the program's memory limit (RLIMIT_AS), when not 0
};

struct RunResult {
    int exitStatus = -1; // 0..255, or -1 when the program did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options);

// The words that start `program`: the program itself, or in a cross build's
// tests, for a program of the build's machine type, its emulator's words
// before it (as RunProgram starts it).
std::vector<std::string> ProgramCommand(const std::string& program);

// The program on a pseudo-terminal: keys are typed once it has printed
// `waitFor`; returns what it printed. Gives up (killing it) after 20 s.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const std::string& waitFor, const std::string& keys);

} // namespace testsupport
