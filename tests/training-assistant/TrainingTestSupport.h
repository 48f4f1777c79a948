// Helpers of the training assistant's tests: the engine and the bundled
// words, files read whole, a window whose message boxes and questions are
// answered by the test.
#pragma once

#include "training-assistant/Form1.h"
#include "platform/gui/MessageBox.h"
#include "training-assistant/Question.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using namespace training_assistant;

// Texts shown as texts in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

QString TovikPath();
// A bundled recording: "references/avance.wav", "tests/avance-m3.wav".
QString SamplePath(const QString& name);

QByteArray ReadWhole(const QString& path);
void WriteWhole(const QString& path, const QByteArray& bytes);

// Runs Tovik as a person would from a console, with an empty standard input.
struct TovikResult {
    int exitCode = -1;
    QString output;
};
TovikResult RunTovik(const QStringList& arguments, const QString& workingFolder);

// Makes `features` from `recording` with Tovik -s; false when it failed.
bool MakeFeatures(const QString& recording, const QString& features);

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
};

struct AskedQuestion {
    QString text;
    QString title;
};

// A vocabulary folder, a state folder and a window of the assistant on them,
// with every message box and question recorded (questions answered by
// `answer`).
class AssistantTest : public ::testing::Test {
protected:
    QTemporaryDir vocabulary;
    QTemporaryDir state;
    std::vector<ShownMessage> messages;
    std::vector<AskedQuestion> questions;
    bool answer = true;
    std::unique_ptr<Form1> form;

    void SetUp() override;
    void TearDown() override;

    // A loaded window on the vocabulary folder, with the bundled engine.
    void OpenWindow();
    void AddWord(const QString& word, const QString& value);
    QString InFolder(const QString& name) const { return vocabulary.filePath(name); }
    // The texts of the message boxes shown, one per line.
    QString Messages() const;
};
