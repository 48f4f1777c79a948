// Two recognition cycles on one folder (two panels of one user, or a panel
// and marlo-listen): a cycle started while another's engine runs is refused
// at once, so the first engine reads its own recording and the first verdict
// is its own word; and the lock file itself never followed or waited on.
#include "listening/ListeningEvents.h"
#include "listening/RecognitionCycle.h"

#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace listening;

namespace {

// Keeps every byte written.
class KeptBackend final : public port::PortBackend {
public:
    explicit KeptBackend(std::vector<int>& written) : written_(written) { }
    std::string Description() const override { return "kept"; }
    bool Read(uint16_t, uint8_t& value) override
    {
        value = 0;
        return true;
    }
    bool Write(uint16_t, uint8_t value) override
    {
        written_.push_back(value);
        return true;
    }

private:
    std::vector<int>& written_;
};

struct QuietObserver final : CycleObserver {
    std::vector<QString> lines;
    void InfoLine(const QString& line) override { lines.push_back(line); }
};

// An engine's run: the verdict `word` written to the result file.
EngineRunResult WriteVerdict(const CycleFiles& files, const std::string& word)
{
    std::ofstream(files.resultFile.toStdString(), std::ios::binary | std::ios::trunc) << word;
    EngineRunResult run;
    run.end = EngineEnd::Finished;
    return run;
}

// The first sample of output.wav: which program's recording the engine reads.
int FirstSample(const QString& recording)
{
    QFile file(recording);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    return bytes.size() < 46
        ? 0
        : static_cast<std::int16_t>((static_cast<std::uint8_t>(bytes[45]) << 8) | static_cast<std::uint8_t>(bytes[44]));
}

class CycleLockTest : public ::testing::Test {
protected:
    TempDir work;
    std::vector<int> written;
    std::ostringstream portLog;
    port::PortAccess port {{{"kept", false,
                             [this](uint16_t, const std::string&) {
                                 return port::OpenResult {std::make_unique<KeptBackend>(written), {}};
                             }}},
                           portLog};
    CycleFiles files {"", QString::fromStdString(work / "dictionary.txt"), QString::fromStdString(work / "output.txt"),
                      QString::fromStdString(work / "commandes.txt"), QString::fromStdString(work / "output.wav")};
    const std::vector<std::int16_t> mine = std::vector<std::int16_t>(2205, 100);
    const std::vector<std::int16_t> theirs = std::vector<std::int16_t>(2205, -100);
    std::string lockPath = work / kCycleLockName;

    void SetUp() override
    {
        files.engine = QString::fromStdString(work / "engine");
        for (const char* name : {"engine", "dictionary.txt", "output.txt"})
            std::ofstream(work / name) << "";
        std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\nrecule 10\r\n";
        ASSERT_TRUE(port.Initialize(0x378, "kept"));
    }

    // The other program's cycle: its own recording, its engine's word "recule".
    CycleResult TheirCycle()
    {
        CycleOptions options;
        options.runEngine = [](const CycleFiles& f) { return WriteVerdict(f, "recule"); };
        QuietObserver observer;
        return RecogniseSound(theirs, files, {port, 0x378}, options, observer);
    }
};

TEST_F(CycleLockTest, ACycleStartedWhileAnotherEngineRunsOnTheFolderIsRefusedAndTheFirstKeepsItsWord)
{
    CycleResult their;
    CycleOptions options;
    // While this cycle's engine runs, the other program hears its word; the
    // engine then reads output.wav and recognises what it holds.
    options.runEngine = [&](const CycleFiles& f) {
        their = TheirCycle();
        return WriteVerdict(f, FirstSample(f.recording) == mine[0] ? "avance" : "recule");
    };
    QuietObserver observer;
    const CycleResult result = RecogniseSound(mine, files, {port, 0x378}, options, observer);

    EXPECT_EQ(their.verdict, Verdict::CycleBusy);
    EXPECT_EQ(their.byte, std::nullopt);
    EXPECT_EQ(result.word, "avance");
    EXPECT_EQ(result.byte, 5);
    EXPECT_EQ(written, std::vector<int> {5}); // nothing sent for the other robot
    // Released at the cycle's end: the other program's next cycle runs.
    EXPECT_EQ(TheirCycle().byte, 10);
}

TEST_F(CycleLockTest, ABusyCycleIsOneValidEventWithItsReason)
{
    const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0); // another program's cycle
    const CycleResult result = TheirCycle();
    close(holder);
    EXPECT_EQ(result.verdict, Verdict::CycleBusy);
    EXPECT_EQ(FirstSample(files.recording), 0); // output.wav not written
    UtteranceEvent event;
    event.time = QDateTime::currentDateTimeUtc();
    event.cycle = result;
    event.engine = "fake";
    const std::string line = EventLine(EventObject(event));
    EXPECT_EQ(EventLineError(QByteArray::fromStdString(line)), QString()) << line;
    EXPECT_NE(line.find("\"reason\":\"cycle-busy\""), std::string::npos) << line;
    EXPECT_TRUE(written.empty());
}

TEST_F(CycleLockTest, ALockFileThatIsALinkOrAFifoIsRefusedAtOnceAndLeftAlone)
{
    const std::string victim = work / "victim.txt";
    std::ofstream(victim) << "keep";
    struct Case {
        const char* what;
        std::function<int()> plant;
    };
    const Case cases[] = {
        {"link", [&] { return symlink(victim.c_str(), lockPath.c_str()); }},
        {"dangling link", [&] { return symlink((work / "absent").c_str(), lockPath.c_str()); }},
        {"fifo", [&] { return mkfifo(lockPath.c_str(), 0600); }},
        {"folder", [&] { return mkdir(lockPath.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(lockPath);
        ASSERT_EQ(c.plant(), 0);
        const CycleResult result = TheirCycle();
        EXPECT_EQ(result.verdict, Verdict::LockRefused);
        EXPECT_STREQ(VerdictName(result.verdict), "lock-refused");
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
        EXPECT_FALSE(std::filesystem::exists(work / "absent"));
    }
    EXPECT_TRUE(written.empty());
}

} // namespace
