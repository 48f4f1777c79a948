/*
 * Starts programs for tests as child processes and collects what they print and how they end.
 * RunProgram connects the child to files in a temporary directory, so large output cannot block it
 * as a full pipe would, and polls for its end up to a time limit. RunOnTerminal gives the child a
 * pseudo-terminal instead and reads it as the output comes, typing the keys when the awaited text
 * appears. Both build the argument vector before forking, with an emulator in front where the
 * build needs one.
 */
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A file that cannot be opened gives an empty string, as the error file does when both streams
// went into one.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#if defined(TEST_PROGRAM_EMULATOR)
// A cross build's tests run under user-mode emulation, and so must the
// programs of this build's machine type that they start (the system runs
// no foreign program by itself): the emulator's words, '|' between them,
// come first. Other programs (the system's own tools) start as they are.
bool BuiltForThisMachine(const std::string& program)
{
    // Twenty bytes reach just past the ELF machine field, two bytes at offset 18, read low byte
    // first: B7 00 gives 183, EM_AARCH64. A script or a shorter file fails the test and is started
    // directly.
    unsigned char header[20] = {};
    std::ifstream in(program, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof header);
#if defined(__aarch64__)
    constexpr unsigned kMachine = EM_AARCH64;
#else
    constexpr unsigned kMachine = EM_X86_64;
#endif
    return in.gcount() == sizeof header && std::memcmp(header, ELFMAG, SELFMAG) == 0
        && static_cast<unsigned>(header[18] | header[19] << 8) == kMachine;
}

std::vector<std::string> EmulatorWords()
{
    std::vector<std::string> words;
    const std::string all = TEST_PROGRAM_EMULATOR;
    // For "emu|-L|/root", of 12 characters, the bars are found at 3, 6 and then 12, the end,
    // giving three words; `from` becomes 13 and the loop stops.
    for (size_t from = 0; from <= all.size();) {
        const size_t bar = std::min(all.find('|', from), all.size());
        words.push_back(all.substr(from, bar - from));
        from = bar + 1;
    }
    return words;
}
#endif

// The emulator's words, kept for as long as the vectors point into them.
const std::vector<std::string>& EmulatorPrefix(const std::string& program)
{
    static const std::vector<std::string> none;
#if defined(TEST_PROGRAM_EMULATOR)
    static const std::vector<std::string> emulator = EmulatorWords();
    if (BuiltForThisMachine(program))
        return emulator;
#else
    static_cast<void>(program);
#endif
    return none;
}

// The pointers lead into `program`, `arguments` and the static prefix, so the caller's strings
// must outlive the vector. Word 0 is the file execv opens, without a PATH search, and the null at
// the end is required by execv.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& word : EmulatorPrefix(program))
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A program ended by a signal has no exit code and gives -1.
int StatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::vector<std::string> ProgramCommand(const std::string& program)
{
    std::vector<std::string> words = EmulatorPrefix(program);
    words.push_back(program);
    return words;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tovik-run-XXXXXX";
    const std::string io = mkdtemp(pattern);
    const std::string inPath = io + "/in", outPath = io + "/out", errPath = io + "/err";
    {
        // The inner block closes the stream, so all the input is in the file before the child
        // opens it.
        std::ofstream in(inPath, std::ios::binary);
        in << options.input;
    }
    std::vector<char*> argv = ArgumentVector(program, arguments);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When merged, both streams share one descriptor and so one file position: they interleave
        // in the order written. Opening the file twice would let them overwrite each other.
        const int err = options.mergeErrorIntoOutput ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        // Comes before execv, so a relative program path is resolved from the new directory.
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Removal comes after setting, so a name in both lists ends up unset.
        for (const std::string& name : options.unsetEnvironment)
            unsetenv(name.c_str());
        // Groups go first, then the group id, then the user: once setuid has given up root, the
        // other two would be refused.
        if (options.userId >= 0
            && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.userId)) != 0
                || setuid(static_cast<uid_t>(options.userId)) != 0))
            _exit(125);
        // The limit carries over exec, so under emulation it covers the emulator too.
        const rlimit memory {options.addressSpaceBytes, options.addressSpaceBytes};
        if (options.addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &memory) != 0)
            _exit(125);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    // Each turn sleeps 1 ms and counts as 1, so 60 seconds are 60000 turns; the true time is
    // somewhat longer because the calls themselves are not counted.
    for (int waitedMs = 0;; waitedMs += 1) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (waitedMs >= options.timeoutSeconds * 1000) {
            kill(pid, SIGKILL);
            // Reaps the killed child; an ending by the signal then comes out as exit status -1.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        usleep(1000);
    }
    result.exitStatus = StatusOf(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::filesystem::remove_all(io);
    return result;
}

RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const std::string& waitFor, const std::string& keys)
{
    std::vector<char*> argv = ArgumentVector(program, arguments);
    int master = -1;
    // All three standard streams of the child are the terminal, so error text arrives in `out` and
    // `err` stays empty. Typed keys can show up there too, through the terminal's echo.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    if (pid < 0)
        return result;
    bool typed = false;
    int waitedMs = 0;
    for (;;) {
        pollfd fd {master, POLLIN, 0};
        const int ready = poll(&fd, 1, 100);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0)
                break; // the program closed the terminal: it has ended
            result.out.append(buffer, static_cast<size_t>(got));
        } else {
            // Only polls without output count, so the limit is on silence added up: the kill comes
            // at the 201st quiet poll of 100 ms.
            waitedMs += 100;
        }
        // The search covers all output so far, so text split between two reads is still found.
        // `typed` keeps the keys from being sent again.
        if (!typed && result.out.find(waitFor) != std::string::npos) {
            (void)!write(master, keys.data(), keys.size());
            typed = true;
        }
        if (waitedMs > 20000) {
            kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    result.exitStatus = StatusOf(status);
    return result;
}

} // namespace testsupport
