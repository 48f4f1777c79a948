/*
 * Turns a configuration file and the command line's options into a running listening session, and
 * each utterance into one recognition cycle. Run calls Prepare, which reads the configuration,
 * opens the port and the event output and builds the session last, because the session is handed
 * the sinks and this object as its host. The session then calls back: RunCycle for an utterance,
 * InputLost and InputBack for the sound input. A stop request and the end of a --once run both
 * leave through the Qt event loop, and Run picks the exit code afterwards.
 */
#include "listener/Listener.h"

#include "contracts/PanelConfiguration.h"
#include "desktop-common/InputTextFile.h"
#include "desktop-common/TextConventions.h"
#include "listening/ListeningSettingsFile.h"
#include "listening/PulseListeningInput.h"
#include "panel/PanelFiles.h"
#include "platform/capture/PulseRecorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace listener {

namespace {

constexpr int kListTimeoutMs = 3000;

QString FromLocal8Bit(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

void Say(const std::string& text)
{
    std::fprintf(stderr, "marlo-listen: %s\n", text.c_str());
}

// The address line as the panel reads it: hexadecimal digits, 16 bits.
std::optional<std::uint16_t> AddressFromText(const std::string& text)
{
    // The prefix is Visual Basic's mark for a hexadecimal number, so the text 378 is read as
    // &H378, which is 888.
    const std::optional<double> number = ParseLeadingNumber("&H" + text);
    if (!number)
        return std::nullopt;
    const std::optional<int32_t> address = RoundHalfEven(*number, 16);
    if (!address)
        return std::nullopt;
    // Going through the signed 16-bit type keeps the bit pattern of a negative number: -1 becomes
    // 65535, or FFFF in hexadecimal.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(*address));
}

// Appended, never truncated; one line per event, each flushed.
std::FILE* OpenEventsFile(const QString& path)
{
    // O_APPEND puts each write at the current end of the file, even if something else has added to
    // it meanwhile. O_CLOEXEC keeps the descriptor out of programs started with exec. The mode
    // 0644 matters only when the file is created, and the umask still applies to it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    // On success the stream owns the descriptor and fclose ends both. On failure nobody owns it,
    // so it is closed here.
    if (file == nullptr)
        ::close(fd);
    return file;
}

// False only when the server answers and has no such source: a server not
// up yet is waited for.
bool InputExists(const std::string& name)
{
    std::string error;
    const auto sources = capture::PulseSources(kListTimeoutMs, error);
    if (!sources)
        return true;
    for (const capture::PulseSource& source : *sources)
        if (source.name == name)
            return true;
    return false;
}

} // namespace

std::optional<ListenerConfiguration> ReadListenerConfiguration(const QString& path, const QString& recording,
                                                               std::string& error)
{
    const std::string bytes = path.toLocal8Bit().toStdString();
    InputTextFile file(bytes);
    if (!file.is_open()) {
        error = "cannot read " + bytes;
        return std::nullopt;
    }
    contracts::PanelConfiguration configuration;
    if (contracts::ReadPanelConfiguration(file, configuration) < 5) {
        error = bytes + " has fewer than five lines";
        return std::nullopt;
    }
    const std::optional<std::uint16_t> address = AddressFromText(configuration.address);
    if (!address) {
        error = bytes + ": the port address '" + configuration.address + "' is not a 16-bit hexadecimal number";
        return std::nullopt;
    }
    ListenerConfiguration listener;
    // Filled by position, so the order must stay that of the members of CycleFiles. The first four
    // come from the configuration, the recording's path from the caller.
    listener.files = {FromLocal8Bit(configuration.engine), FromLocal8Bit(configuration.dictionary),
                      FromLocal8Bit(configuration.resultFile), FromLocal8Bit(configuration.voiceCommands), recording};
    listener.address = *address;
    return listener;
}

// The port is given standard error as its stream, since standard output carries the events when no
// events file is named.
Listener::Listener(ListenerOptions options) : options_(std::move(options)), port_(std::cerr) { }

Listener::~Listener()
{
    // The session goes first, because it was given the sinks, which in turn use the port and the
    // events file. Standard output is not closed here: eventsFile_ stays null unless an events
    // file was opened.
    session_.reset();
    port_.Shutdown();
    if (eventsFile_ != nullptr)
        std::fclose(eventsFile_);
}

// listening.ini beside config.ini, each option given winning over it; its
// problems said on standard error, the defaults used.
listening::ListeningWords Listener::ListeningWordsFor(const QString& configPath) const
{
    std::vector<std::string> problems;
    listening::ListeningWords words =
        listening::WordsOf(listening::LoadListeningSettings(listening::ListeningSettingsPath(configPath), problems));
    for (const std::string& problem : problems)
        Say(problem);
    // The test is whether the option was given, not whether it has text, so an empty word on the
    // command line still replaces the one from the file.
    const auto take = [](const std::optional<QString>& given, std::string& word) {
        if (given)
            word = given->toStdString();
    };
    take(options_.armingWord, words.arming);
    take(options_.stopWord, words.stop);
    take(options_.sleepWord, words.sleep);
    take(options_.wakeWord, words.wake);
    if (options_.armingWindowS)
        words.armingWindowS = *options_.armingWindowS;
    return words;
}

int Listener::Prepare()
{
    // The panel's own folder rules: beside the program when it can write
    // there, else the user's configuration and state folders.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const panel::PanelFolders folders = panel::PanelFilesFolders(programFolder);
    panel::PreparePanelFolders(programFolder, folders);
    const QString configPath = options_.config.isEmpty()
        ? folders.configuration + u'/' + QString::fromLatin1(contracts::kPanelConfigurationFileName)
        : options_.config;
    std::string error;
    const auto configuration =
        ReadListenerConfiguration(configPath, folders.state + QStringLiteral("/output.wav"), error);
    if (!configuration) {
        Say(error);
        return kExitConfiguration;
    }
    configuration_ = *configuration;

    // An empty name means the default input and needs no check. A misspelled one has to be caught
    // here, because the session below is set to keep retrying its first start and would wait for
    // it.
    if (!options_.input.isEmpty() && !InputExists(options_.input.toStdString())) {
        Say("no sound input is named " + options_.input.toStdString() + " (see --list-inputs)");
        return kExitUsage;
    }

    // The environment is asked only when the option is absent. The result is kept in a member
    // because RunCycle passes it on for reopening the port.
    selection_ = options_.port ? options_.port->toStdString() : port::SelectionFromEnvironment();
    if (!port_.Initialize(configuration_.address, selection_)) {
        Say("the port cannot be opened (" + (selection_.empty() ? std::string("auto") : selection_) + ")");
        return kExitPort;
    }

    if (!options_.events.isEmpty()) {
        eventsFile_ = OpenEventsFile(options_.events);
        if (eventsFile_ == nullptr) {
            Say("cannot open the events file " + options_.events.toStdString() + ": " + std::strerror(errno));
            return kExitEvents;
        }
    }
    sink_ = std::make_unique<listening::StreamEventSink>(eventsFile_ ? eventsFile_ : stdout);

    listening::SessionSettings settings;
    settings.words = ListeningWordsFor(configPath);
    settings.retryFirstStart = true; // a service may start before the sound server
    settings.engineName = QFileInfo(configuration_.files.engine).fileName();
    settings.inputName = options_.input;
    const std::string source = options_.input.toStdString();
    // The lambda holds its own copy of the name, since it outlives this function. The cast is
    // needed because Host is a private base: the conversion is allowed inside this class but not
    // inside make_unique.
    session_ =
        std::make_unique<listening::ListeningSession>([source] { return listening::PulseListeningInput(source); },
                                                      static_cast<listening::ListeningSession::Host&>(*this), settings);
    session_->AddSink(*sink_);
    session_->AddSink(portEvents_);
    return kExitNormal;
}

int Listener::Run()
{
    if (const int code = Prepare(); code != kExitNormal)
        return code;
    Say("listening on " + (options_.input.isEmpty() ? std::string("the default input") : options_.input.toStdString())
        + ", engine " + configuration_.files.engine.toStdString() + ", port " + port_.Description());
    session_->Start();
    if (!session_->InputProblem().empty())
        Say("no sound input yet (" + session_->InputProblem() + "), trying again every few seconds");
    // QCoreApplication::quit has no effect before the loop runs, so a stop requested during the
    // start would be lost without this test.
    if (!stopRequested_)
        QCoreApplication::exec();
    session_->Stop();
    // Without a finished --once cycle there is no value, and a run ended by RequestStop returns
    // kExitNormal.
    return onceExit_.value_or(kExitNormal);
}

void Listener::RequestStop()
{
    // Set before quit, as a cycle under way sees the request only through this flag, in its
    // stopWaiting callback.
    stopRequested_ = true;
    QCoreApplication::quit(); // the cycle under way first ends its engine
}

std::optional<listening::CycleResult> Listener::RunCycle(std::span<const std::int16_t> utterance, double)
{
    // After a stop request, or once --once has its answer, utterances still arriving start no
    // further cycle.
    if (stopRequested_ || (options_.once && onceExit_))
        return std::nullopt;
    listening::CycleOptions options;
    options.emptyResultFirst = true;
    options.stopWaiting = [this] { return stopRequested_; };
    // If the temporary folder could not be created, an empty path is passed instead and the cycle
    // still runs.
    options.temporaryFolder = engineTemporary_.isValid() ? engineTemporary_.path() : QString();
    options.reopenSelection = selection_;
    options.admit = session_->Gate();
    inCycle_ = true;
    listening::CycleResult result =
        listening::RecogniseSound(utterance, configuration_.files, {port_, configuration_.address}, options, *this);
    inCycle_ = false;
    if (result.verdict == listening::Verdict::PortFailed)
        Say("port: " + result.detail
            + (port_.ReconnectsByItself() ? "; the link is kept and comes back by itself"
                                          : "; opened again at the next command"));
    // A stopped cycle does not count as the one utterance: onceExit_ stays empty. Any other
    // verdict, a failed port included, settles the exit code, and only an accepted one gives
    // kExitNormal.
    if (options_.once && result.verdict != listening::Verdict::Stopped) {
        onceExit_ = result.Accepted() ? kExitNormal : kExitRefused;
        QCoreApplication::quit();
    }
    return result;
}

void Listener::InputLost(const std::string& reason)
{
    Say("sound input lost (" + reason + "), trying again every few seconds");
}

void Listener::InputBack()
{
    Say("listening again");
}

void Listener::InfoLine(const QString& line)
{
    if (options_.verbose && !line.isEmpty())
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

int ListInputs()
{
    std::string error;
    const auto sources = capture::PulseSources(kListTimeoutMs, error);
    if (!sources) {
        Say(error);
        return kExitNoServer;
    }
    // The list goes to standard output and faults to standard error, so the output can be split at
    // its tabs. A server without sources prints nothing and still gives kExitNormal.
    for (const capture::PulseSource& source : *sources)
        std::printf("%s\t%s%s\n", source.name.c_str(), source.description.c_str(),
                    source.monitor ? " (monitor of an output)" : "");
    return kExitNormal;
}

} // namespace listener
