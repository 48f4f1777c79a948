#include "Module1.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include <dirent.h>
#include <sys/stat.h>

bool MatchesWildcards(const std::string& name, const std::string& pattern)
{
    // Greedy matching with one backtrack point: the last star seen.
    size_t n = 0, p = 0;
    size_t starPattern = std::string::npos, starName = 0;
    // The pattern's * is always a wildcard, also where the name itself holds
    // a literal '*' at that place.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// What a directory search finds: files and folders. A FIFO, a socket or a
// device is no file the cycle can read (its reads would wait without limit
// or never end), so such an entry, or a link to one, is not found. A link
// whose target is missing is still an entry of its folder.
bool IsSearchableEntry(const std::string& path)
{
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0)
        return false;
    struct stat target {};
    if (stat(path.c_str(), &target) != 0)
        return S_ISLNK(entry.st_mode);
    return S_ISREG(target.st_mode) || S_ISDIR(target.st_mode);
}

} // namespace

bool FileExists(const std::string& path)
{
    if (path.empty())
        return false;
    const size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.find_first_of("*?") == std::string::npos)
        return IsSearchableEntry(path);
    // Wildcards stand only in the last element, as in a directory search.
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (MatchesWildcards(entry->d_name, leaf) && IsSearchableEntry(directory + '/' + entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

// --- starting the engine and waiting for it ------------------------------------

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = commandLine.size();
    while (i < n) {
        while (i < n && commandLine[i] == u' ')
            ++i;
        if (i >= n)
            break;
        if (commandLine[i] == u'"') {
            const qsizetype close = commandLine.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            items << commandLine.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            qsizetype end = commandLine.indexOf(u' ', i);
            if (end < 0)
                end = n;
            items << commandLine.mid(i, end - i);
            i = end;
        }
    }
    return items;
}

QString FindTerminalEmulator()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    for (const char* name : {"x-terminal-emulator", "xterm"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

ProgramLaunch MakeProgramLaunch(const QStringList& items, const QString& terminal)
{
    if (items.isEmpty())
        return {};
    if (terminal.isEmpty())
        return {items.front(), items.mid(1)};
    // "-e program args..." runs the program with its arguments intact in
    // xterm and in the Debian x-terminal-emulator wrappers.
    return {terminal, QStringList{QStringLiteral("-e")} + items};
}

bool ShellAndWait(const QString& commandLine, int windowStyle, const QString& workingDirectory,
                  const std::function<bool()>& stopWaiting)
{
    Q_UNUSED(windowStyle); // a terminal window is always normal and activated
    const ProgramLaunch launch = MakeProgramLaunch(SplitCommandLine(commandLine), FindTerminalEmulator());
    if (launch.program.isEmpty())
        return false;

    // Held by pointer: a panel that ends during the wait leaves the engine
    // running, which a destroyed QProcess would not.
    auto process = std::make_unique<QProcess>();
    QProcess& child = *process;
    child.setProgram(launch.program);
    child.setArguments(launch.arguments);
    if (!workingDirectory.isEmpty())
        child.setWorkingDirectory(workingDirectory);
    // Without a terminal the engine shares the panel's console.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start();
    if (!child.waitForStarted(-1))
        return false;
    // Poll every 100 ms (returning as soon as the child ends), giving the
    // window one turn of its event loop per poll; no time limit.
    for (;;) {
        const bool ended = child.waitForFinished(100) || child.state() == QProcess::NotRunning;
        QCoreApplication::processEvents();
        if (ended)
            return true;
        if (stopWaiting && stopWaiting()) {
            process.release();
            return true;
        }
    }
}
