// The event lines: every outcome of a cycle written as a line that its
// schema accepts, and lines that break the schema caught by the checker.
#include "listening/ListeningEvents.h"

#include "contracts/EngineContract.h"
#include "listening/EngineRun.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace listening;

namespace {

// Builds events in memory, turns them into text with EventObject and EventLine, and hands the text
// to EventLineError, where an empty string means the line is accepted. Heard gives a fixed
// utterance that the tests then fill in, and Parsed reads a line back so that its members can be
// checked as a reader would find them. Broken lines are mostly made from a line first asserted
// good, so a refusal comes from the change made to it. The last test leaves events aside and
// checks the distances read from an engine's output.
QJsonObject Parsed(const std::string& line)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

// Sets only what each verdict has in common; word, distances, byte and latency stay at their
// defaults for the caller to fill. The start and length carry a fourth decimal on purpose, so that
// the rounding in the event shows.
UtteranceEvent Heard(Verdict verdict)
{
    UtteranceEvent event;
    event.time = QDateTime::fromMSecsSinceEpoch(1767607923250, Qt::UTC);
    event.cycle.verdict = verdict;
    event.engine = QStringLiteral("Tovik");
    event.startSeconds = 3.4104;
    event.lengthSeconds = 0.8216;
    return event;
}

TEST(EventLines, EveryVerdictIsOneLineTheSchemaAccepts)
{
    // Goes by number from 0 to PortFailed, so a verdict placed after PortFailed in the enum is not
    // tried unless this bound moves with it.
    for (int v = 0; v <= static_cast<int>(Verdict::PortFailed); ++v) {
        const auto verdict = static_cast<Verdict>(v);
        SCOPED_TRACE(VerdictName(verdict));
        UtteranceEvent event = Heard(verdict);
        // These three outcomes come after a word was recognised, so they alone carry a word and
        // its distances here.
        if (verdict == Verdict::Written || verdict == Verdict::NoCommand || verdict == Verdict::PortFailed) {
            event.cycle.word = "lumière";
            event.cycle.distance = 0.21;
            event.cycle.margin = 0.083;
        }
        if (verdict == Verdict::Written) {
            event.cycle.byte = 16;
            // Comes out as 162.0 below: the latency is rounded, where cutting it off would give
            // less than 162.
            event.latencyMs = 161.96;
        }
        if (verdict == Verdict::PortFailed)
            event.cycle.detail = "the write to serial /dev/ttyUSB0 failed";
        const std::string line = EventLine(EventObject(event));
        // No line end anywhere, not even as the last character.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(EventLineError(QByteArray::fromStdString(line)), QString()) << line;
        const QJsonObject object = Parsed(line);
        EXPECT_EQ(object.value("version").toInt(), kEventSchemaVersion);
        EXPECT_EQ(object.value("time").toString(), "2026-01-05T10:12:03.250Z");
        EXPECT_EQ(object.value("accepted").toBool(), verdict == Verdict::Written);
        if (verdict == Verdict::Written) {
            EXPECT_FALSE(object.contains("reason"));
            EXPECT_EQ(object.value("word").toString(), "lumière");
            EXPECT_EQ(object.value("byte").toInt(), 16);
            EXPECT_DOUBLE_EQ(object.value("latency_ms").toDouble(), 162.0);
        } else {
            EXPECT_EQ(object.value("reason").toString(), VerdictName(verdict));
            // isNull is false for a missing member, so a refused utterance must still carry byte
            // and latency_ms, as explicit nulls.
            EXPECT_TRUE(object.value("byte").isNull());
            EXPECT_TRUE(object.value("latency_ms").isNull());
        }
        // Three decimals are kept: 3.4104 becomes 3.41 and 0.8216 becomes 0.822.
        EXPECT_DOUBLE_EQ(object.value("start").toDouble(), 3.41);
        EXPECT_DOUBLE_EQ(object.value("length").toDouble(), 0.822);
    }
}

TEST(EventLines, InputEventsAreLinesTheSchemaAccepts)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const InputEvent& event :
         {InputEvent {now, true, "the sound server went away", {}}, InputEvent {now, false, {}, "default"}}) {
        const std::string line = EventLine(EventObject(event));
        EXPECT_EQ(EventLineError(QByteArray::fromStdString(line)), QString()) << line;
        EXPECT_EQ(Parsed(line).value("event").toString(), event.lost ? "input-lost" : "listening");
    }
}

TEST(EventLines, TheCheckerCatchesLinesThatBreakTheSchema)
{
    // A refused utterance is the base, since it has a reason and a null byte: taking the one away
    // or filling the other must each be caught.
    const std::string good = EventLine(EventObject(Heard(Verdict::NotRecognised)));
    ASSERT_EQ(EventLineError(QByteArray::fromStdString(good)), QString());
    // Insert replaces a member already there, and the compact form holds no line break, so the
    // changed value is the sole cause of a refusal.
    const auto with = [&](const char* name, const QJsonValue& value) {
        QJsonObject object = Parsed(good);
        object.insert(QString::fromLatin1(name), value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const auto without = [&](const char* name) {
        QJsonObject object = Parsed(good);
        object.remove(QString::fromLatin1(name));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const std::pair<const char*, QByteArray> broken[] = {
        {"not JSON", "{\"version\":1,"},
        {"an array", "[1,2]"},
        {"two lines", QByteArray::fromStdString(good) + "\n" + QByteArray::fromStdString(good)},
        {"no version", without("version")},
        {"another version", with("version", 2)},
        {"a local time", with("time", "2026-01-05T10:12:03.250")},
        {"a time without ms", with("time", "2026-01-05T10:12:03Z")},
        {"an unknown event", with("event", "hello")},
        {"no word member", without("word")},
        {"no reason when refused", without("reason")},
        {"a byte when refused", with("byte", 5)},
        {"accepted without a byte", with("accepted", true)},
        {"a byte that is a text", with("byte", "5")},
        {"a start that is a text", with("start", "3.4")},
        {"no engine", without("engine")},
    };
    for (const auto& [what, line] : broken) {
        SCOPED_TRACE(what);
        // Asks only that some error is given, not which one.
        EXPECT_NE(EventLineError(line), QString()) << line.toStdString();
    }

    // An accepted line: its byte within 0..255, its latency given.
    UtteranceEvent written = Heard(Verdict::Written);
    written.cycle.word = "avance";
    written.cycle.byte = 5;
    written.latencyMs = 150;
    QJsonObject object = EventObject(written);
    ASSERT_EQ(EventLineError(QJsonDocument(object).toJson(QJsonDocument::Compact)), QString());
    // A byte of 300 is out of range and 2.5 is not whole. The null latency is right in a refused
    // line, as the first test shows, but not in an accepted one.
    for (const auto& [name, value] : {std::pair<const char*, QJsonValue> {"byte", 300},
                                      {"byte", 2.5},
                                      {"latency_ms", QJsonValue::Null},
                                      {"word", QJsonValue::Null}}) {
        SCOPED_TRACE(name);
        QJsonObject changed = object;
        changed.insert(QString::fromLatin1(name), value);
        EXPECT_NE(EventLineError(QJsonDocument(changed).toJson(QJsonDocument::Compact)), QString());
    }
}

// The distances an event carries come from the dictionary lines alone:
// Oreille's decision line, whose figures are the same words' and a
// threshold, changes neither the best distance nor the margin.
TEST(EngineOutput, TheDecisionLineChangesNoDistance)
{
    contracts::EngineDecision decision;
    decision.word = "avance";
    // Both figures lie below those of the dictionary lines: were they counted, the best distance
    // would be 0.01 instead of 0.3.
    decision.distance = 0.01;
    decision.otherWord = "recule";
    decision.otherDistance = 0.02;
    decision.threshold = 0.005;
    const std::string lines = contracts::DictionaryLine("/v/avance.1.ref", 0.3) + "\n"
        + contracts::DictionaryLine("/v/recule.1.ref", 0.5) + "\n" + contracts::DecisionLine(decision) + "\n"
        + contracts::kNotRecognizedLine + "\n";
    // The best is 0.3 for avance, and the margin is the gap to the other word, 0.5 - 0.3 = 0.2.
    const EngineDistances distances = DistancesOfOutput(lines);
    ASSERT_TRUE(distances.best && distances.margin);
    EXPECT_DOUBLE_EQ(*distances.best, 0.3);
    EXPECT_DOUBLE_EQ(*distances.margin, 0.2);
}

} // namespace
