/*
 * Turns utterances and input changes into JSON objects, writes them as single lines to sinks, and
 * checks such lines against the same schema. An EventObject overload builds on the common
 * envelope, EventLine makes the text, and a sink's Publish sends it on. In the other direction
 * EventLineError parses a line, checks the envelope, then picks the member table for its event.
 * Writer and checker share the version constant but not the tables, so a change to a member has to
 * be made in both.
 */
#include "listening/ListeningEvents.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace listening {

namespace {

QJsonValue Number(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Figures kept to `decimals` places; divided, not multiplied, by the power
// of ten, so that the double is the one nearest the decimal and prints short.
double Rounded(double value, int decimals)
{
    // For example 3.41049 to 3 places: 3410.49 rounds to 3410, and 3410 / 1000 gives 3.41.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The three members that EventLineError checks before it looks at the event's own ones.
QJsonObject Envelope(const char* kind, const QDateTime& time)
{
    QJsonObject object;
    object.insert(QStringLiteral("version"), kEventSchemaVersion);
    object.insert(QStringLiteral("event"), QString::fromLatin1(kind));
    object.insert(QStringLiteral("time"), EventTime(time));
    return object;
}

// --- the schema -------------------------------------------------------------------

enum class Kind { String, Number, Integer, Boolean, Time };

// One row of a schema table. `required` is about the member being there at all, `nullable` about
// it being there with the value null: "byte" must be present but may be null, while "reason" may
// be absent but not null.
struct Member {
    const char* name;
    Kind kind;
    bool required;
    bool nullable;
};

// The members of each event, as docs/events.md lists them.
const Member kUtteranceMembers[] = {
    {"word", Kind::String, true, true},       {"byte", Kind::Integer, true, true},
    {"accepted", Kind::Boolean, true, false}, {"reason", Kind::String, false, false},
    {"detail", Kind::String, false, false},   {"engine", Kind::String, true, false},
    {"distance", Kind::Number, false, false}, {"margin", Kind::Number, false, false},
    {"start", Kind::Number, true, false},     {"length", Kind::Number, true, false},
    {"latency_ms", Kind::Number, true, true}, {"state", Kind::String, false, false},
    {"control", Kind::String, false, false},
};
const Member kLostMembers[] = {{"reason", Kind::String, true, false}};
const Member kListeningMembers[] = {{"input", Kind::String, true, false}};

bool HasKind(const QJsonValue& value, Kind kind)
{
    switch (kind) {
    case Kind::String:
        return value.isString();
    case Kind::Number:
        return value.isDouble() && std::isfinite(value.toDouble());
    case Kind::Integer:
        // JSON has one number type, so a whole number is told by its value: 5 and 5.0 pass, 5.5
        // does not.
        return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
    case Kind::Boolean:
        return value.isBool();
    case Kind::Time:
        // The length pins the exact form: "2026-01-05T10:12:03.250Z" has 24 characters, while the
        // same time has 23 without the Z and 29 with +01:00 in its place.
        return value.isString() && QDateTime::fromString(value.toString(), Qt::ISODateWithMs).isValid()
            && value.toString().size() == 24;
    }
    return false;
}

// Reports the first fault in table order, or an empty string. Members that are not in the table
// are passed over, which lets new ones be added under the same version.
QString MembersError(const QJsonObject& object, std::span<const Member> members)
{
    for (const Member& member : members) {
        const QString name = QString::fromLatin1(member.name);
        if (!object.contains(name)) {
            if (member.required)
                return QStringLiteral("no member ") + name;
            continue;
        }
        const QJsonValue value = object.value(name);
        if (value.isNull() && member.nullable)
            continue;
        if (!HasKind(value, member.kind))
            return QStringLiteral("member ") + name + QStringLiteral(" has the wrong type");
    }
    return {};
}

// Checks the rules that tie members to each other, which the table cannot express.
QString UtteranceError(const QJsonObject& object)
{
    // Has to come first: an absent member reads as undefined, not null, so without this check a
    // missing "byte" would count as one given below.
    if (QString error = MembersError(object, kUtteranceMembers); !error.isEmpty())
        return error;
    const bool accepted = object.value(QStringLiteral("accepted")).toBool();
    const bool hasByte = !object.value(QStringLiteral("byte")).isNull();
    const bool hasReason = object.contains(QStringLiteral("reason"));
    // A listening word (the arming word) is taken without a byte.
    const bool control = object.contains(QStringLiteral("control"));
    // Accepted without a byte passes only with "control"; refused with a byte fails even with it.
    if (accepted != hasByte && !(accepted && control))
        return QStringLiteral("byte must be given exactly when accepted");
    // Equal means either accepted with a reason or refused without one; both are wrong.
    if (accepted == hasReason)
        return QStringLiteral("reason must be given exactly when refused");
    // A byte means something was written to the port, so its latency must be known; without a byte
    // null is allowed.
    if (hasByte) {
        const double byte = object.value(QStringLiteral("byte")).toDouble();
        if (byte < 0 || byte > 255)
            return QStringLiteral("byte out of 0..255");
        if (object.value(QStringLiteral("latency_ms")).isNull())
            return QStringLiteral("latency_ms missing for a byte written");
    }
    if (accepted && object.value(QStringLiteral("word")).isNull())
        return QStringLiteral("an accepted utterance has a word");
    return {};
}

} // namespace

QString EventTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Members the schema requires are always inserted, as null where there is no value; optional ones
// are left out instead. UtteranceError relies on that difference, for instance when it takes the
// mere presence of "reason" as a refusal.
QJsonObject EventObject(const UtteranceEvent& event)
{
    const CycleResult& cycle = event.cycle;
    QJsonObject object = Envelope("utterance", event.time);
    object.insert(QStringLiteral("word"),
                  cycle.word.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromLocal8Bit(cycle.word)));
    object.insert(QStringLiteral("byte"), cycle.byte ? QJsonValue(*cycle.byte) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("accepted"), cycle.Taken());
    if (!cycle.Taken())
        object.insert(QStringLiteral("reason"), QString::fromLatin1(VerdictName(cycle.verdict)));
    if (!cycle.detail.empty())
        object.insert(QStringLiteral("detail"), QString::fromLocal8Bit(cycle.detail));
    object.insert(QStringLiteral("engine"), event.engine);
    if (cycle.distance)
        object.insert(QStringLiteral("distance"), Rounded(*cycle.distance, 5));
    if (cycle.margin)
        object.insert(QStringLiteral("margin"), Rounded(*cycle.margin, 5));
    object.insert(QStringLiteral("start"), Rounded(event.startSeconds, 3));
    object.insert(QStringLiteral("length"), Rounded(event.lengthSeconds, 3));
    // Rounded only when there is a latency; otherwise the member is written as null, since the
    // schema requires it.
    object.insert(QStringLiteral("latency_ms"),
                  Number(event.latencyMs ? std::optional(Rounded(*event.latencyMs, 1)) : std::nullopt));
    if (!event.state.isEmpty())
        object.insert(QStringLiteral("state"), event.state);
    if (!event.control.isEmpty())
        object.insert(QStringLiteral("control"), event.control);
    return object;
}

QJsonObject EventObject(const InputEvent& event)
{
    // The event's name and its one member go together: "input-lost" carries the reason,
    // "listening" the input.
    QJsonObject object = Envelope(event.lost ? "input-lost" : "listening", event.time);
    if (event.lost)
        object.insert(QStringLiteral("reason"), event.reason);
    else
        object.insert(QStringLiteral("input"), event.input);
    return object;
}

std::string EventLine(const QJsonObject& object)
{
    // A line break inside a string is escaped in JSON, so the compact form stays on one line
    // whatever the texts hold.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QString EventLineError(const QByteArray& line)
{
    // The line end counts too: the caller must strip it before the check.
    if (line.contains('\n'))
        return QStringLiteral("more than one line");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: ") + parseError.errorString();
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    // Checked before the members, whose tables describe this version only. A missing version is
    // not a number and fails here as well.
    if (!version.isDouble() || version.toDouble() != kEventSchemaVersion)
        return QStringLiteral("version is not %1").arg(kEventSchemaVersion);
    if (!HasKind(object.value(QStringLiteral("time")), Kind::Time))
        return QStringLiteral("time is not an ISO 8601 UTC time with milliseconds");
    // A missing or non-string event reads as an empty string and ends as unknown below.
    const QString kind = object.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("utterance"))
        return UtteranceError(object);
    if (kind == QLatin1String("input-lost"))
        return MembersError(object, kLostMembers);
    if (kind == QLatin1String("listening"))
        return MembersError(object, kListeningMembers);
    return QStringLiteral("unknown event '") + kind + u'\'';
}

void StreamEventSink::Publish(const std::string& line)
{
    // Stops at the first step that fails. The flag is never cleared, so one failed line marks the
    // sink for good, though later lines are still tried.
    if (std::fputs(line.c_str(), stream_) < 0 || std::fputc('\n', stream_) == EOF || std::fflush(stream_) != 0)
        failed_ = true;
}

void PortEventSink::Publish(const std::string& line)
{
    // Without a channel the line is dropped.
    if (port::EventChannel* channel = port_.Events())
        channel->PublishEvent(line); // dropped, not queued, while the link is down
}

} // namespace listening
