// Calibrating a vocabulary's strictness on the user's own material: the
// room's sound, ordinary talk without the commands cut into utterances as
// hands-free listening cuts them, and the takes of the words. Every trial is
// run by the engine itself at every strictness (Oreille -d against a copy of
// the dictionary with its own strictness file); the assistant only counts
// the engine's decisions and picks the level. No window here.
#pragma once

#include "training-assistant/EngineRun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

#include "contracts/StrictnessFile.h"

namespace training_assistant {

// The recordings a calibration keeps in the vocabulary folder (16-bit mono
// WAV files). A dot in the name keeps them apart from any word's files.
inline constexpr char kCalibrationRoomName[] = "calibrage.bruit-de-la-piece.wav";
inline constexpr char kCalibrationTalkName[] = "calibrage.conversation.wav";
// How long the user leaves the room's sound, and speaks at most.
inline constexpr int kCalibrationRoomSeconds = 30;
inline constexpr int kCalibrationTalkSeconds = 60;

inline constexpr int kStrictnessLevels = contracts::kMaxStrictness - contracts::kMinStrictness + 1;

// The utterances of `talk` (16-bit little-endian samples) as the hands-free
// endpointer cuts them once it has learned its noise floor on `room`: each
// one's samples, in order. Sounds the endpointer drops as background (longer
// than a command) are not among them: listening never hands them over.
QList<QByteArray> TalkUtterances(const QByteArray& room, const QByteArray& talk);

// One recording run against the dictionary: a piece of talk (ownWord empty)
// or a take of a word against the other references (leaveOut: that take's
// own reference, left out of the dictionary).
struct CalibrationTrial {
    QString recording; // a WAV file
    QString ownWord;
    QString leaveOut;
};

// What the engine decided at one strictness.
struct LevelCounts {
    int talkAccepted = 0; // pieces of talk taken for a command
    int takesRefused = 0; // takes not recognised as their own word
};
using LevelTable = std::array<LevelCounts, kStrictnessLevels>; // [level - 1]

// Runs every trial at every strictness in `workFolder` (a folder per level,
// each with its copy of the dictionary and its strictness file).
// `progress(done, total)` is called after each engine run; when it returns
// false the work stops and nullopt is returned. `problem` is set (and
// nullopt returned) when the engine fails.
std::optional<LevelTable> RunTrialsAtEveryLevel(const QString& engine, const QStringList& references,
                                                const QList<CalibrationTrial>& trials, const QString& workFolder,
                                                const std::function<bool(int, int)>& progress, QString* problem);

// The loosest level at which no piece of talk is taken for a command and
// every take is still its own word. When none is, the level with the fewest
// faults of both kinds (the stricter of equals: a command taken from talk
// moves the robot).
int ChosenStrictness(const LevelTable& table);
// True when the level meets both conditions.
bool StrictnessMeetsBoth(const LevelTable& table, int level);

} // namespace training_assistant
