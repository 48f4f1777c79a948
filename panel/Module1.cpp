#include "panel/Module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace panel {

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
    struct stat entry { };
    if (lstat(path.c_str(), &entry) != 0)
        return false;
    struct stat target { };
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

QString FindEngineStarter()
{
    const QString own = QCoreApplication::applicationDirPath();
    for (const QString& folder :
         {own, QDir::cleanPath(own + u'/' + QStringLiteral(MARLO_HELPERS_FROM_PROGRAM_FOLDER))}) {
        const QFileInfo starter(folder + QStringLiteral("/marlo-engine-start"));
        if (starter.isFile() && starter.isExecutable())
            return starter.absoluteFilePath();
    }
    return {};
}

// xterm and its wrappers (uxterm, lxterm, koi8rxterm, which pass its options
// on) draw with a FreeType font named here: by default xterm opens the
// bitmap font "fixed", which a fresh machine lacks. Other terminals keep
// their own fonts.
QStringList TerminalFontOptions(const QString& terminal)
{
    const QString canonical = QFileInfo(terminal).canonicalFilePath();
    const QString program = QFileInfo(canonical.isEmpty() ? terminal : canonical).fileName();
    if (program.endsWith(QStringLiteral("xterm")))
        return {QStringLiteral("-fa"), QStringLiteral("Monospace")};
    return {};
}

ProgramLaunch MakeProgramLaunch(const QStringList& items, const QString& terminal, const QString& starter,
                                const QString& pidFile)
{
    if (items.isEmpty())
        return {};
    if (terminal.isEmpty())
        return {items.front(), items.mid(1)};
    // "-e program args..." runs the program with its arguments intact in
    // xterm and in the Debian x-terminal-emulator wrappers.
    const QStringList started = starter.isEmpty() ? items : QStringList {starter, pidFile} + items;
    return {terminal, TerminalFontOptions(terminal) + QStringList {QStringLiteral("-e")} + started};
}

namespace {

constexpr int kPollMs = 100;
// How long a terminal that has ended may take to have the engine started
// elsewhere (a terminal server) before the engine counts as never started.
constexpr int kStartGraceMs = 5000;

// The process id the starter wrote: 0 while there is none yet, -1 when it
// could not start the engine.
long StartedProcessId(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const long pid = file.readAll().trimmed().toLong(&ok);
    return ok ? pid : 0;
}

// True while the process exists and has not ended (a zombie has ended).
bool ProcessRunning(long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

} // namespace

bool ShellAndWait(const QString& commandLine, int windowStyle, const QString& workingDirectory,
                  const std::function<bool()>& stopWaiting)
{
    // A terminal window is always normal and activated; style 0 has none.
    const bool hidden = windowStyle == 0;
    const QString terminal = hidden ? QString() : FindTerminalEmulator();
    return StartAndWait(SplitCommandLine(commandLine), terminal, terminal.isEmpty() ? QString() : FindEngineStarter(),
                        workingDirectory, stopWaiting, hidden);
}

bool StartAndWait(const QStringList& items, const QString& terminal, const QString& starter,
                  const QString& workingDirectory, const std::function<bool()>& stopWaiting, bool inputAtEnd)
{
    // The starter's process-id file, in a private folder of this run.
    QTemporaryDir markers;
    const bool followEngine = !terminal.isEmpty() && !starter.isEmpty() && markers.isValid();
    const QString pidFile = followEngine ? markers.filePath(QStringLiteral("engine.pid")) : QString();
    const ProgramLaunch launch = MakeProgramLaunch(items, terminal, followEngine ? starter : QString(), pidFile);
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
    if (inputAtEnd)
        child.setStandardInputFile(QProcess::nullDevice());
    else
        child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start();
    if (!child.waitForStarted(-1))
        return false;
    // Poll every 100 ms (returning as soon as the child ends), giving the
    // window one turn of its event loop per poll; no time limit.
    QElapsedTimer sinceTerminalEnded;
    for (;;) {
        const bool childEnded = child.waitForFinished(kPollMs) || child.state() == QProcess::NotRunning;
        QCoreApplication::processEvents();
        if (!followEngine) {
            if (childEnded)
                return true;
        } else {
            const long pid = StartedProcessId(pidFile);
            if (pid < 0)
                return false;
            // Read again once the process is gone: a starter whose program
            // could not start writes -1 before it ends, possibly just after
            // the first read.
            if (pid > 0 && !ProcessRunning(pid))
                return StartedProcessId(pidFile) > 0;
            if (pid == 0 && childEnded) {
                if (!sinceTerminalEnded.isValid())
                    sinceTerminalEnded.start();
                else if (sinceTerminalEnded.elapsed() > kStartGraceMs)
                    return false;
            }
        }
        if (stopWaiting && stopWaiting()) {
            process.release();
            return true;
        }
    }
}

} // namespace panel
