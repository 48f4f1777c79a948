/*
 * Starts the engine as a child process, moves whole files in and out of memory, and prepares each
 * window test. SetUp installs hooks that record message boxes and questions in the fixture,
 * OpenWindow builds the window on the two temporary folders, and TearDown takes both down again.
 * The hooks capture the fixture, so they must not outlive it.
 */
#include "tests/training-assistant/TrainingTestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>

using namespace training_assistant;

QString TovikPath()
{
    return QStringLiteral(TOVIK_PATH);
}

QString SamplePath(const QString& name)
{
    return QStringLiteral(SAMPLES_DIR "/") + name;
}

QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing with "" does not tell a missing
    // file from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TovikResult RunTovik(const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(TovikPath(), arguments);
    TovikResult result;
    // A failed start or a run beyond 30 seconds keeps exitCode at -1, which MakeFeatures counts as
    // a failure.
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}

bool MakeFeatures(const QString& recording, const QString& features)
{
    const TovikResult result = RunTovik({recording, features, QStringLiteral("-s")}, QStringLiteral("/"));
    // The run counts as successful on exit code 255, not 0, and only if the features file is
    // there.
    return result.exitCode == 255 && QFile::exists(features);
}

void AssistantTest::SetUp()
{
    ASSERT_TRUE(vocabulary.isValid());
    ASSERT_TRUE(state.isValid());
    SetMessageBoxObserver([this](const QString& text, const QString& title, MessageIcon icon) {
        messages.push_back({text, title, icon});
    });
    SetQuestionResponder([this](const QString& text, const QString& title) {
        questions.push_back({text, title});
        return answer;
    });
}

void AssistantTest::TearDown()
{
    // The window goes before the hooks, so whatever it shows while closing is still recorded.
    form.reset();
    SetMessageBoxObserver({});
    SetQuestionResponder({});
}

void AssistantTest::OpenWindow()
{
    form = std::make_unique<Form1>(state.path());
    form->TextFolder->setText(vocabulary.path());
    form->Form_Load();
    // Set before the folder is opened, because opening it compares the references with this
    // engine.
    form->TextEngine->setText(TovikPath());
    form->cmdOpenFolder_Click();
    ASSERT_EQ(form->Folder(), QDir(vocabulary.path()).canonicalPath());
}

void AssistantTest::AddWord(const QString& word, const QString& value)
{
    form->TextWord->setText(word);
    form->TextValue->setText(value);
    form->cmdAdd_Click();
}

QString AssistantTest::Messages() const
{
    QStringList texts;
    for (const ShownMessage& message : messages)
        texts.append(message.text);
    return texts.join(u'\n');
}
