// An hour of listening fed faster than real time: the ten commands with
// their pauses, over and over, through the listening session and the whole
// cycle (output.wav, the stand-in engine, the voice commands, the simulated
// port). Prints the process's resident memory and the sound the session
// holds every ten minutes of sound: both must stay flat.
//
//   listening_hour_bench [MINUTES]
#include "listening/ListeningSession.h"

#include "platform/sound/SoundFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace listening;

namespace {

// Takes the figure from the VmRSS line of /proc/self/status: stol skips the blanks after the colon
// and stops at the unit. Gives -1 when there is no such line.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Hands the session's handler out to a variable that main owns, so main pushes the sound itself,
// as fast as it is consumed, with no device or clock.
class FedInput final : public ListeningInput {
public:
    explicit FedInput(SamplesHandler* handler) : handler_(handler) { }
    // Empties main's variable, so that main's test of it stops further calls once this input is
    // gone.
    ~FedInput() override { *handler_ = {}; }
    bool Start(SamplesHandler onSamples) override
    {
        *handler_ = std::move(onSamples);
        return true;
    }

private:
    SamplesHandler* handler_;
};

class Bench final : public ListeningSession::Host, public CycleObserver, public EventSink {
public:
    QTemporaryDir work;
    // Declared before port, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    std::ostringstream portLog;
    port::PortAccess port {portLog};
    int utterances = 0;
    int written = 0;

    std::optional<CycleResult> RunCycle(std::span<const std::int16_t> utterance, double) override
    {
        const QString folder = work.path();
        const CycleFiles files {FAKE_ENGINE, folder + "/dictionary.txt", folder + "/output.txt",
                                folder + "/commandes.txt", folder + "/output.wav"};
        return RecogniseSound(utterance, files, {port, 0x378}, CycleOptions {}, *this);
    }
    void InfoLine(const QString&) override { }
    // Counts by searching the event's text, so it depends on this exact spelling, without blanks
    // after the colons. An accepted utterance adds one to written.
    void Publish(const std::string& line) override
    {
        if (line.find("\"event\":\"utterance\"") == std::string::npos)
            return;
        ++utterances;
        written += line.find("\"accepted\":true") != std::string::npos;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const double minutes = argc > 1 ? std::stod(argv[1]) : 60;
    DecodedSound commands;
    if (!SoundFile_Decode(ENDPOINTER_RECORDINGS "/commands.wav", commands)) {
        std::fprintf(stderr, "cannot read the recordings (run the endpointer_make_recordings test first)\n");
        return 1;
    }
    Bench bench;
    // The files RunCycle names must be in place before the session starts; output.txt begins
    // empty.
    std::ofstream(bench.work.filePath("dictionary.txt").toStdString()) << "/refs/avance.mfc\n";
    std::ofstream(bench.work.filePath("output.txt").toStdString());
    std::ofstream(bench.work.filePath("commandes.txt").toStdString(), std::ios::binary) << "avance 5\r\n";
    qputenv("FAKE_ENGINE_WORD", "avance");
    if (!bench.port.Initialize(0x378, "sim:" + bench.work.filePath("port").toStdString()))
        return 1;

    // Must outlive the session: FedInput writes through a pointer to it, even in its destructor.
    ListeningInput::SamplesHandler handler;
    ListeningSession session([&handler] { return std::make_unique<FedInput>(&handler); }, bench);
    session.AddSink(bench);
    session.Start();
    constexpr std::size_t kPiece = 882; // 40 ms, as marlo-listen's input delivers it
    const double rate = 22050;
    const std::size_t total = static_cast<std::size_t>(minutes * 60 * rate);
    std::size_t fed = 0;
    // Zero makes the first row appear after the first piece; later rows come every 10 * 60 * 22050
    // = 13,230,000 samples.
    std::size_t nextReport = 0;
    std::printf("minutes of sound  resident KiB  samples held  utterances  bytes written\n");
    while (fed < total) {
        for (std::size_t at = 0; at < commands.samples.size() && fed < total; at += kPiece) {
            // The last piece of each pass may be shorter; the next pass starts again at the first
            // sample.
            const std::size_t n = std::min(kPiece, commands.samples.size() - at);
            if (handler)
                handler(std::span(commands.samples).subspan(at, n));
            // Advances even when no handler is set, so the loop still ends.
            fed += n;
            // No event loop runs here, so events queued for this thread are delivered by this
            // call, between pieces.
            QCoreApplication::processEvents();
            if (fed >= nextReport) {
                std::printf("%16.0f  %12ld  %12zu  %10d  %13d\n", static_cast<double>(fed) / rate / 60, ResidentKiB(),
                            session.SamplesHeld(), bench.utterances, bench.written);
                std::fflush(stdout);
                nextReport += static_cast<std::size_t>(10 * 60 * rate);
            }
        }
    }
    std::printf("%16.0f  %12ld  %12zu  %10d  %13d\n", static_cast<double>(fed) / rate / 60, ResidentKiB(),
                session.SamplesHeld(), bench.utterances, bench.written);
    return 0;
}
