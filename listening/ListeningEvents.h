// The listening's events, one JSON object per line: each utterance heard
// (what was recognised, what was written, why it was refused), the input
// lost and found again. The schema, with its version, is docs/events.md;
// the writer and the checker of a line live here side by side, on Qt's JSON.
//
//   {"version":1,"event":"utterance","time":"2026-01-05T10:12:03.250Z","word":"avance","byte":5,
//    "accepted":true,"engine":"Tovik","distance":0.21,"margin":0.08,"start":3.41,"length":0.82,
//    "latency_ms":162}
#pragma once

#include "listening/RecognitionCycle.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <optional>
#include <string>

namespace listening {

// Raised when a member changes meaning or goes away; new members may be
// added without it.
inline constexpr int kEventSchemaVersion = 1;

// Where the event lines go: standard output, a file, a network topic. A
// port backend that also publishes implements it as well.
class EventSink {
public:
    virtual ~EventSink() = default;
    // One event as one line of compact JSON, without its line end.
    virtual void Publish(const std::string& line) = 0;
};

// One utterance and what became of it.
struct UtteranceEvent {
    QDateTime time; // when its cycle ended
    CycleResult cycle;
    QString engine; // the engine program's file name
    double startSeconds = 0; // from the start of listening
    double lengthSeconds = 0;
    std::optional<double> latencyMs; // end of the word to the port write, when written
    QString state; // the listening's state it was heard in (listening, standby, armed, asleep); empty: none given
    QString control; // the listening word it was (arming, stop, sleep, wake); empty: a command
};

// The input lost (`reason`), or listening (again) on `input`.
struct InputEvent {
    QDateTime time;
    bool lost = false;
    QString reason;
    QString input;
};

QJsonObject EventObject(const UtteranceEvent& event);
QJsonObject EventObject(const InputEvent& event);
// The object as one line of compact JSON (no line end).
std::string EventLine(const QJsonObject& object);

// "2026-01-05T10:12:03.250Z": UTC, milliseconds.
QString EventTime(const QDateTime& time);

// The check of one line against the schema: empty when it conforms, else
// what is wrong with it.
QString EventLineError(const QByteArray& line);

// Appends each line and its line end to an open stream, flushed per line.
class StreamEventSink final : public EventSink {
public:
    explicit StreamEventSink(std::FILE* stream) : stream_(stream) { }
    void Publish(const std::string& line) override;
    bool Failed() const { return failed_; }

private:
    std::FILE* stream_;
    bool failed_ = false;
};

// Hands each line to the port's event channel when its backend has one
// (MQTT: TOPIC/events), looked up at every line so that a port opened again
// is followed; nothing otherwise.
class PortEventSink final : public EventSink {
public:
    explicit PortEventSink(port::PortAccess& port) : port_(port) { }
    void Publish(const std::string& line) override;

private:
    port::PortAccess& port_;
};

} // namespace listening
