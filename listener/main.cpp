// marlo-listen: continuous listening without a window, for a robot's own
// computer (see marlo-listen(1)).
#include "listener/Listener.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler writes to end 1 and the notifier in main reads end 0, so the stop itself runs in the
// event loop, where Qt calls are allowed.
int signalPipe[2] = {-1, -1};

void OnEndSignal(int)
{
    const char byte = 1;
    // The result can be ignored: a write fails on a full pipe, but then unread bytes already wait
    // there to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the listening from the event loop.
bool CatchEndSignals()
{
    // Non-blocking at both ends, so the handler cannot hang on a full pipe and the read loop in
    // main ends once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action { };
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN); // a closed events reader fails a write, it does not end the listening
    // Set up before the options are parsed: a signal that comes before the event loop runs leaves
    // its byte in the pipe for the notifier.
    if (!CatchEndSignals()) {
        std::perror("marlo-listen: signals");
        return 1;
    }
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marlo-listen"));
    const listener::ParsedOptions parsed = listener::ParseListenerOptions(QCoreApplication::arguments());
    if (!parsed.options) {
        if (parsed.helpOrVersion) {
            std::printf("%s\n", parsed.message.toLocal8Bit().constData());
            return listener::kExitNormal;
        }
        std::fprintf(stderr, "marlo-listen: %s (see --help)\n", parsed.message.toLocal8Bit().constData());
        return listener::kExitUsage;
    }
    if (parsed.options->listInputs)
        return listener::ListInputs();

    listener::Listener listening(*parsed.options);
    QSocketNotifier endSignals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&endSignals, &QSocketNotifier::activated, [&listening] {
        char byte;
        // Empties the pipe, or the notifier would fire again; several signals waiting together
        // make one stop.
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        listening.RequestStop();
    });
    const int code = listening.Run();
    std::fflush(stdout);
    return code;
}
