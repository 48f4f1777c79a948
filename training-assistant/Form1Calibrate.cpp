// "Tester": words said one after another, cut by the hands-free endpointer,
// each judged by the engine and shown with its decision; no port, no file of
// the panel's. "Calibrer": the room's sound, then ordinary talk without the
// commands; the vocabulary's strictness set from what the engine makes of
// them and of the user's takes.
#include "training-assistant/Form1.h"

#include "contracts/EngineContract.h"
#include "contracts/LittleEndian.h"
#include "contracts/StrictnessFile.h"
#include "contracts/WavFormat.h"
#include "platform/capture/CaptureWav.h"
#include "training-assistant/Calibration.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

namespace training_assistant {

namespace {

// Five decimals with a dot, whatever the user's locale: 0.123456 becomes "0.12346".
QString Figure(double value)
{
    return QString::number(value, 'f', 5);
}

// The word of a dictionary entry: its file name up to the first dot.
QString EntryWord(const QString& entry)
{
    // Cutting at the first dot makes the takes of one word count as one word: "AVANCE.1.EXT" and
    // "AVANCE.2.EXT" both give "AVANCE".
    return QFileInfo(entry).fileName().section(u'.', 0, 0);
}

// A -d run's decision: the engine's own line, or for an engine that prints
// none, its distances read against its fixed threshold.
std::optional<contracts::EngineDecision> DecisionOfRun(const EngineRun& run, bool recognised)
{
    // The engine's own line wins whenever the output holds one; `recognised` is then ignored.
    if (std::optional<contracts::EngineDecision> decision = DecisionOf(run.output))
        return decision;
    const QList<DictionaryDistance> distances = DictionaryDistances(run.output);
    // An output with neither a decision nor distances gives no decision at all, which the caller
    // reports as an utterance that could not be judged.
    if (distances.isEmpty())
        return std::nullopt;
    contracts::EngineDecision decision;
    // The comparison is strict, so of two equal distances the entry listed first is kept. An
    // infinite distance does not beat the starting value, so the word stays empty when no entry
    // has a finite one.
    double best = qInf();
    for (const DictionaryDistance& d : distances)
        if (d.distance < best) {
            best = d.distance;
            decision.word = EntryWord(d.entry).toLocal8Bit().toStdString();
            decision.distance = d.distance;
        }
    // The runner-up must be another word, not another take of the winner. With A.1 at 0.20, A.2 at
    // 0.25 and B.1 at 0.32, the first pass picks A at 0.20; this one skips A.2 and picks B at
    // 0.32, a margin of 0.12. With a single word in the dictionary, otherWord stays empty.
    double other = qInf();
    for (const DictionaryDistance& d : distances)
        if (EntryWord(d.entry).toLocal8Bit().toStdString() != decision.word && d.distance < other) {
            other = d.distance;
            decision.otherWord = EntryWord(d.entry).toLocal8Bit().toStdString();
            decision.otherDistance = d.distance;
        }
    // The threshold is filled in for display only. Acceptance comes from what the run itself
    // reported, not from comparing the distance with it here.
    decision.threshold = contracts::kRecognitionThreshold;
    decision.accepted = recognised;
    return decision;
}

QString DecisionText(int number, const contracts::EngineDecision& decision)
{
    // An empty word means nothing could be compared, so the line carries no figures: those in the
    // decision would have no meaning.
    if (decision.word.empty())
        return QStringLiteral("%1. Aucun mot comparable : refusé.").arg(number);
    const QString word = QString::fromLocal8Bit(decision.word.data(), static_cast<qsizetype>(decision.word.size()));
    QString margin = QStringLiteral("aucun autre mot");
    // The margin is the runner-up's distance less the winner's: 0.32 - 0.20 is shown as 0.12000.
    // Without another word there is nothing to subtract, and the text says so instead.
    if (!decision.otherWord.empty())
        margin = QStringLiteral("marge %1 sur '%2'")
                     .arg(Figure(decision.otherDistance - decision.distance),
                          QString::fromLocal8Bit(decision.otherWord.data(),
                                                 static_cast<qsizetype>(decision.otherWord.size())));
    // The number is substituted first, then the texts together in one call. The call with several
    // strings replaces them in a single pass, so a percent sign inside a word is not taken for a
    // placeholder.
    return QStringLiteral("%1. '%2' : distance %3, %4, seuil %5 : %6")
        .arg(number)
        .arg(word, Figure(decision.distance), margin, Figure(decision.threshold),
             decision.accepted ? QStringLiteral("accepté") : QStringLiteral("refusé"));
}

// The samples of a canonical WAV file the assistant wrote; nullopt when it
// is not one.
std::optional<QByteArray> CanonicalWavSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // ReadWavHeader receives a bare pointer and no length, so a file shorter than the header has
    // to be turned away before the call.
    if (bytes.size() < contracts::kWavHeaderBytes)
        return std::nullopt;
    const contracts::WavHeader header = contracts::ReadWavHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (header.sampleRate != contracts::kWavSampleRate || header.bitsPerSample != contracts::kWavBitsPerSample
        || header.channels != contracts::kWavChannels)
        return std::nullopt;
    // The length comes from the header, and mid() stops at the end of the file if the header
    // announces more. A header with no sound after it gives an empty array, not nullopt, so
    // callers must tell "no samples" from "not readable".
    return bytes.mid(contracts::kWavHeaderBytes, static_cast<qsizetype>(header.dataSize));
}

} // namespace

// --- Tester ------------------------------------------------------------------------------

bool Form1::VocabularyReadyToJudge(const QString& title)
{
    // The checks go from cheapest to the one with an effect: the vocabulary files are written
    // last, so a missing folder, engine or reference leaves the disk untouched.
    if (folder_.isEmpty()) {
        ShowError(QStringLiteral("Ouvrez d'abord un dossier de vocabulaire."), title);
        return false;
    }
    if (!EngineReady())
        return false;
    bool anyReference = false;
    for (const VocabularyWord& word : words_)
        anyReference = anyReference || HasReference(word.word);
    // One reference in the whole vocabulary is enough; words without any do not block the run.
    if (!anyReference) {
        ShowError(QStringLiteral("Aucun mot n'a encore de référence : enregistrez et gardez au moins un mot."), title);
        return false;
    }
    // The dictionary lists the chosen engine's references.
    return SaveVocabularyFiles();
}

void Form1::cmdTest_Click()
{
    // The same button starts and stops the test, so a running test is handled before any of the
    // checks that apply to a start.
    if (testing_) {
        EndTest();
        SetStatus(QStringLiteral("Test terminé."));
        return;
    }
    if (recording_ || calibrationPhase_ != CalibrationPhase::None) {
        ShowError(QStringLiteral("Terminez d'abord l'enregistrement en cours."), QStringLiteral("Tester"));
        return;
    }
    if (!VocabularyReadyToJudge(QStringLiteral("Tester")))
        return;
    // The signals are connected before Record(), so that the first samples delivered already have
    // a receiver. OnDefaultInput() may give null, hence the separate test before connecting.
    testCapture_ = capture::CaptureDevice::OnDefaultInput();
    if (testCapture_) {
        connect(testCapture_.get(), &capture::CaptureDevice::SamplesArrived, this, &Form1::TestSamples_Arrived);
        connect(testCapture_.get(), &capture::CaptureDevice::LevelChanged, this, &Form1::CaptureLevel_Changed);
    }
    if (!testCapture_ || !testCapture_->Record()) {
        // Nothing but the device has been set up at this point, so dropping it is the whole
        // clean-up and testing_ is still false.
        testCapture_.reset();
        ShowError(QStringLiteral("L'enregistrement n'a pas pu commencer : vérifiez qu'une entrée son (micro) est "
                                 "branchée et disponible."),
                  QStringLiteral("Tester"));
        return;
    }
    testing_ = true;
    testEndpointer_ = std::make_unique<endpointer::Endpointer>();
    // The room's floor from the last calibration, when there is one; else
    // the endpointer learns it as hands-free listening does, from the first
    // seconds (a sound longer than a command is background).
    if (const std::optional<QByteArray> room = CanonicalWavSamples(CalibrationPath(kCalibrationRoomName))) {
        // The stored room sound goes through the same endpointer that will hear the words. The
        // callback is empty because an utterance found in it is no test and must not be judged or
        // numbered.
        testEndpointer_->Feed(contracts::SamplesOfLeBytes(reinterpret_cast<const unsigned char*>(room->constData()),
                                                          static_cast<std::size_t>(room->size())),
                              [](const endpointer::Utterance&) {});
        testEndpointer_->Drop();
    }
    testedCount_ = 0;
    TxtTry->setPlainText(QStringLiteral("Test : restez d'abord deux ou trois secondes en silence, puis dites vos "
                                        "mots l'un après l'autre, avec une courte pause entre eux. Rien n'est "
                                        "envoyé au robot."));
    cmdTest->setText(QStringLiteral("Arrêter le test"));
    SetStatus(QStringLiteral("Test en cours : parlez, chaque mot entendu est jugé par le moteur."));
    UpdateRecordingButtons();
}

void Form1::EndTest()
{
    // Cleared before UpdateRecordingButtons(), which has to see the test as over. The device may
    // be null here; the count and the last decision are left as they are, so LastTestDecision()
    // still answers after the test.
    testing_ = false;
    if (testCapture_)
        testCapture_->Stop();
    testCapture_.reset();
    testEndpointer_.reset();
    cmdTest->setText(QStringLiteral("Tester"));
    LevelMeter->setValue(0);
    UpdateRecordingButtons();
}

// Sound heard while testing: each utterance the endpointer ends is judged
// at once; the sound is not kept.
void Form1::TestSamples_Arrived(const QByteArray& samples)
{
    // Samples can be handed to this public method without cmdTest_Click having run; an endpointer
    // is then made on the spot, with no room sound fed to it.
    if (!testEndpointer_)
        testEndpointer_ = std::make_unique<endpointer::Endpointer>();
    // The utterances are only collected during Feed() and judged after it returns, so the engine
    // is not run in the middle of the endpointer's work. One piece of sound may end several
    // utterances, and they are judged in the order they ended.
    QList<QByteArray> ended;
    const std::vector<std::int16_t> piece = contracts::SamplesOfLeBytes(
        reinterpret_cast<const unsigned char*>(samples.constData()), static_cast<std::size_t>(samples.size()));
    testEndpointer_->Feed(piece, [&ended](const endpointer::Utterance& utterance) {
        // Two bytes per 16-bit sample: an utterance of 16000 samples needs a buffer of 32000
        // bytes, sized in advance because the writer fills it through a pointer.
        QByteArray bytes(static_cast<qsizetype>(2 * utterance.samples.size()), '\0');
        contracts::WriteSamplesAsLeBytes(utterance.samples.data(), utterance.samples.size(),
                                         reinterpret_cast<unsigned char*>(bytes.data()));
        ended.append(bytes);
    });
    // The device's stored sound is dropped after each delivery, otherwise a long test would keep
    // growing in memory. The utterances to judge are already copied into `ended`.
    if (testCapture_)
        testCapture_->ClearSound();
    for (const QByteArray& utterance : ended)
        JudgeTestUtterance(utterance);
}

// The utterance matched against the vocabulary's dictionary in a folder of
// its own: the panel's result file is left alone.
void Form1::JudgeTestUtterance(const QByteArray& samples)
{
    // The folder and everything in it are deleted when this method returns, so the result file
    // must be read before then. A new folder for each utterance also means that no earlier result
    // can be mistaken for this one.
    QTemporaryDir run;
    const QString wav = run.filePath(QStringLiteral("test.wav"));
    if (!run.isValid() || !capture::SaveCanonicalWav(wav, samples)) {
        TxtTry->appendPlainText(QStringLiteral("Le mot entendu n'a pas pu être écrit."));
        return;
    }
    const EngineRun engine = RunEngine(EnginePath(), {wav, DictionaryPath(), QStringLiteral("-d")}, run.path());
    QFile result(run.filePath(QString::fromLatin1(contracts::kResultFileName)));
    // Recognised means that the result file exists and its first line is not blank. A missing file
    // counts as not recognised, not as an error.
    const bool recognised = result.open(QIODevice::ReadOnly) && !result.readLine().trimmed().isEmpty();
    const std::optional<contracts::EngineDecision> decision = DecisionOfRun(engine, recognised);
    // Counted before the outcome is known, so an utterance the engine could not judge still takes
    // a number; one that could not be written to disk, above, does not.
    ++testedCount_;
    // On failure the line shows the run's problem and the last line of the engine's output,
    // trimmed first so that a final line break does not yield an empty one. lastTestDecision_
    // keeps the decision of an earlier utterance.
    if (!engine.finished || !decision) {
        TxtTry->appendPlainText(QStringLiteral("%1. Le moteur n'a pas pu juger ce mot. %2")
                                    .arg(testedCount_)
                                    .arg(engine.problem + u' ' + engine.output.trimmed().section(u'\n', -1)));
        return;
    }
    lastTestDecision_ = decision;
    TxtTry->appendPlainText(DecisionText(testedCount_, *decision));
}

// --- Calibrer ----------------------------------------------------------------------------

QString Form1::CalibrationPath(const char* name) const
{
    return folder_ + "/" + QString::fromLatin1(name);
}

QString Form1::StrictnessPath() const
{
    // The strictness file sits in the dictionary's folder, so the path follows DictionaryPath() if
    // that ever changes.
    return QFileInfo(DictionaryPath()).absolutePath() + "/" + QString::fromLatin1(contracts::kStrictnessFileName);
}

int Form1::CurrentStrictness() const
{
    // The read status is dropped here: the caller gets a level even when the file was not read.
    // ShowStrictness() is the one that tells the two cases apart.
    return contracts::ReadStrictnessFile(QFile::encodeName(StrictnessPath()).toStdString()).level;
}

void Form1::ShowStrictness()
{
    if (folder_.isEmpty()) {
        LabelStrictness->setText(QStringLiteral("Sévérité : -"));
        return;
    }
    const contracts::Strictness strictness =
        contracts::ReadStrictnessFile(QFile::encodeName(StrictnessPath()).toStdString());
    // When the file was not read, the level shown is marked as the default, so the user can tell a
    // calibrated vocabulary from one that never was.
    LabelStrictness->setText(
        strictness.read == contracts::StrictnessRead::Read
            ? QStringLiteral("Sévérité : %1 (de 1, la plus tolérante, à 5)").arg(strictness.level)
            : QStringLiteral("Sévérité : %1 (par défaut ; de 1, la plus tolérante, à 5)").arg(strictness.level));
    UpdateCalibrationButtons();
}

bool Form1::CalibrationPossible()
{
    const QString title = QStringLiteral("Calibrer");
    if (testing_ || recording_ || calibrationPhase_ != CalibrationPhase::None) {
        ShowError(QStringLiteral("Terminez d'abord l'enregistrement ou le test en cours."), title);
        return false;
    }
    // The profiles are compared by address, not by content. This works as long as both functions
    // return a reference to the same shared object; a profile returned as a copy would never
    // match.
    if (&Profile() != &contracts::EngineProfileNamed("Oreille")) {
        ShowError(QStringLiteral("La sévérité est celle d'Oreille : choisissez Oreille comme programme principal "
                                 "pour calibrer."),
                  title);
        return false;
    }
    // Left to the end because it rewrites the vocabulary files, which should not happen for a
    // calibration refused by the checks above.
    return VocabularyReadyToJudge(title);
}

void Form1::cmdCalibrate_Click()
{
    if (!CalibrationPossible())
        return;
    calibrationCapture_ = capture::CaptureDevice::OnDefaultInput();
    // Only the level is connected: unlike the test, the calibration does not work on pieces as
    // they come but takes the whole sound from the device at the end of each phase.
    if (calibrationCapture_)
        connect(calibrationCapture_.get(), &capture::CaptureDevice::LevelChanged, this, &Form1::CaptureLevel_Changed);
    if (!calibrationCapture_ || !calibrationCapture_->Record()) {
        calibrationCapture_.reset();
        ShowError(QStringLiteral("L'enregistrement n'a pas pu commencer : vérifiez qu'une entrée son (micro) est "
                                 "branchée et disponible."),
                  QStringLiteral("Calibrer"));
        return;
    }
    // The phase is set only once recording has really begun, so a failed start leaves it at None
    // and the button usable.
    calibrationPhase_ = CalibrationPhase::Room;
    ProgressCalibration->setRange(0, kCalibrationRoomSeconds);
    ProgressCalibration->setValue(0);
    ProgressCalibration->setFormat(QStringLiteral("Bruit de la pièce : %v s sur %m s"));
    LabelCalibration->setText(
        QStringLiteral(
            "1/3 Silence : laissez %1 s le bruit habituel de la pièce (moteur, ventilation, radio), sans parler.")
            .arg(kCalibrationRoomSeconds));
    UpdateCalibrationButtons();
}

// The phases follow the length recorded: the room's sound, then the talk.
void Form1::FollowCalibrationRecording()
{
    if (!calibrationCapture_)
        return;
    // Whole seconds, rounded down: 1999 ms counts as 1, so a phase does not end before its full
    // length is recorded.
    const long long seconds = calibrationCapture_->LengthInMilliseconds() / 1000;
    if (calibrationPhase_ == CalibrationPhase::Room) {
        ProgressCalibration->setValue(static_cast<int>(std::min<long long>(seconds, kCalibrationRoomSeconds)));
        if (seconds < kCalibrationRoomSeconds)
            return;
        // The sound must be taken before it is cleared. Clearing it keeps the room out of the talk
        // recording and lets the talk be timed from its own start on the same device, which is not
        // stopped between the phases.
        calibrationRoom_ = calibrationCapture_->Sound();
        calibrationCapture_->ClearSound();
        calibrationPhase_ = CalibrationPhase::Talk;
        ProgressCalibration->setRange(0, kCalibrationTalkSeconds);
        ProgressCalibration->setValue(0);
        ProgressCalibration->setFormat(QStringLiteral("Conversation : %v s sur %m s"));
        LabelCalibration->setText(
            QStringLiteral("2/3 Parlez maintenant normalement pendant une minute, sans dire aucune commande (lisez "
                           "un texte à voix haute, racontez votre journée). « Terminer » arrête plus tôt."));
        UpdateCalibrationButtons();
    } else if (calibrationPhase_ == CalibrationPhase::Talk) {
        ProgressCalibration->setValue(static_cast<int>(std::min<long long>(seconds, kCalibrationTalkSeconds)));
        if (seconds >= kCalibrationTalkSeconds)
            cmdCalibrateEnd_Click();
    }
}

void Form1::cmdCalibrateEnd_Click()
{
    // Reached from the button and from FollowCalibrationRecording() when the time is up. The guard
    // makes a second call do nothing, since the first one resets both the device and the phase.
    if (calibrationPhase_ != CalibrationPhase::Talk || !calibrationCapture_)
        return;
    calibrationCapture_->Stop();
    const QByteArray talk = calibrationCapture_->Sound();
    // The device is released and the phase reset before the files are written, so a call to
    // FollowCalibrationRecording() in the meantime finds no device and returns at once.
    calibrationCapture_.reset();
    LevelMeter->setValue(0);
    calibrationPhase_ = CalibrationPhase::None;
    // Both recordings are kept before anything is judged; when the user
    // keeps former files instead, the calibration still uses what was said.
    const bool kept = KeepCalibrationRecording(kCalibrationRoomName, calibrationRoom_)
        && KeepCalibrationRecording(kCalibrationTalkName, talk);
    // The two writes above are joined by &&: when the room's recording is not kept, the talk's is
    // not attempted.
    CalibrateOn(calibrationRoom_, talk);
    calibrationRoom_.clear();
    // Added after CalibrateOn(), because that method sets the label's text itself and would erase
    // a note written earlier.
    if (!kept)
        LabelCalibration->setText(LabelCalibration->text()
                                  + QStringLiteral("\nLes enregistrements de cette calibration n'ont pas été gardés."));
}

bool Form1::KeepCalibrationRecording(const char* name, const QByteArray& samples)
{
    // The header is built from the size in bytes, not in samples, and gives the file the canonical
    // form that CanonicalWavSamples() checks when the recording is read back.
    const auto header = contracts::CanonicalWavHeader(static_cast<uint32_t>(samples.size()));
    QByteArray wav(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size()));
    return WriteOwnFile(CalibrationPath(name), wav + samples);
}

void Form1::cmdCalibrateCancel_Click()
{
    // During judging this handler runs from inside CalibrateOn(), through processEvents(). It
    // therefore only raises a flag; the progress callback reads it and stops the run, and
    // CalibrateOn() restores the phase, label and buttons on its way out.
    if (calibrationPhase_ == CalibrationPhase::Judging) {
        calibrationCancelled_ = true;
        return;
    }
    if (calibrationPhase_ == CalibrationPhase::None)
        return;
    // In the recording phases nothing is running below this call, so everything is undone here. No
    // file has been written yet, and the room's sound is dropped with the device.
    if (calibrationCapture_)
        calibrationCapture_->Stop();
    calibrationCapture_.reset();
    calibrationRoom_.clear();
    calibrationPhase_ = CalibrationPhase::None;
    LevelMeter->setValue(0);
    ProgressCalibration->setValue(0);
    LabelCalibration->setText(QStringLiteral("Calibration annulée : la sévérité n'a pas changé."));
    UpdateCalibrationButtons();
}

void Form1::cmdRecalibrate_Click()
{
    const std::optional<QByteArray> room = CanonicalWavSamples(CalibrationPath(kCalibrationRoomName));
    const std::optional<QByteArray> talk = CanonicalWavSamples(CalibrationPath(kCalibrationTalkName));
    // Both recordings are needed: the room's sound is used to cut the talk into utterances, and
    // the talk supplies the trials.
    if (!room || !talk) {
        ShowError(QStringLiteral("Les enregistrements de la dernière calibration ('%1', '%2') sont illisibles : "
                                 "calibrez à nouveau.")
                      .arg(QString::fromLatin1(kCalibrationRoomName), QString::fromLatin1(kCalibrationTalkName)),
                  QStringLiteral("Calibrer"));
        return;
    }
    if (!CalibrationPossible())
        return;
    // The stored recordings are judged again against the present references, which may have
    // changed since; the two files themselves are not rewritten.
    CalibrateOn(*room, *talk);
}

// The trials: each piece of talk, and each take of a word that has several
// against the dictionary without that take.
void Form1::CalibrateOn(const QByteArray& room, const QByteArray& talk)
{
    const QString title = QStringLiteral("Calibrer");
    const QList<QByteArray> utterances = TalkUtterances(room, talk);
    // Without any talk there is nothing to measure false acceptances on, so the method leaves
    // before touching the phase or the strictness file.
    if (utterances.isEmpty()) {
        LabelCalibration->setText(QStringLiteral("Aucune parole n'a été entendue dans la conversation : la "
                                                 "sévérité n'a pas changé. Parlez plus près du micro, avec de "
                                                 "courtes pauses, et calibrez à nouveau."));
        UpdateCalibrationButtons();
        return;
    }
    // The X's are replaced by a unique name, and the folder is deleted with its contents on every
    // way out of this method.
    QTemporaryDir work(scratch_->path() + "/calibrage-XXXXXX");
    QList<CalibrationTrial> trials;
    for (int i = 0; i < utterances.size(); ++i) {
        const QString wav = work.filePath(QStringLiteral("parole-%1.wav").arg(i + 1));
        if (!work.isValid() || !capture::SaveCanonicalWav(wav, utterances[i])) {
            ShowError(QStringLiteral("Impossible d'écrire dans le dossier de travail."), title);
            return;
        }
        // The two empty fields mean that no word is expected and no reference is left out: a piece
        // of talk is judged against the full dictionary, and accepting it is a mistake.
        trials.append({wav, {}, {}});
    }
    QStringList references;
    int takes = 0;
    for (const VocabularyWord& word : words_) {
        const QStringList files = ReferenceFiles(word.word);
        references.append(files);
        // A take is judged without its own reference, or it would be compared with itself. A word
        // with a single file would then have nothing left to match, so it gives no trial, though
        // its reference stays in the dictionary.
        if (files.size() < 2)
            continue;
        for (const QString& reference : files) {
            const QString recording =
                QFileInfo(reference).path() + "/" + QFileInfo(reference).completeBaseName() + QStringLiteral(".wav");
            // completeBaseName() removes only the last extension, so "AVANCE.2.EXT" leads to
            // "AVANCE.2.wav", the sound of that very take. A reference whose sound is no longer
            // there gives no trial and is not counted in `takes`.
            if (QFileInfo(recording).isFile()) {
                trials.append({recording, word.word, reference});
                ++takes;
            }
        }
    }
    // Read before anything is written, as the result compares the counts at the former level with
    // those at the new one.
    const int before = CurrentStrictness();
    // The phase must be set before the buttons are updated and the trials begin: events are
    // processed during the run, and this is what locks the vocabulary and blocks a second
    // calibration.
    calibrationPhase_ = CalibrationPhase::Judging;
    calibrationCancelled_ = false;
    UpdateCalibrationButtons();
    // Each trial is run once per level, so 12 pieces and 8 takes at 5 levels make 100 steps.
    ProgressCalibration->setRange(0, kStrictnessLevels * static_cast<int>(trials.size()));
    ProgressCalibration->setValue(0);
    ProgressCalibration->setFormat(QStringLiteral("Calcul : %p %"));
    LabelCalibration->setText(QStringLiteral("3/3 Le moteur juge %1 passages de conversation et %2 prises à chaque "
                                             "sévérité... « Annuler » arrête sans rien changer.")
                                  .arg(utterances.size())
                                  .arg(takes));
    QString problem;
    const std::optional<LevelTable> table = RunTrialsAtEveryLevel(
        EnginePath(), references, trials, work.path(),
        [this](int done, int) {
            ProgressCalibration->setValue(done);
            // This call blocks the window's event loop, so clicks and a closing window are handled
            // only here. The flags are read right after, and a false result asks the run to stop.
            QCoreApplication::processEvents();
            return !calibrationCancelled_ && !closed_;
        },
        &problem);
    // Reset before the outcome is examined, so that each of the exits below leaves the window
    // usable again.
    calibrationPhase_ = CalibrationPhase::None;
    ProgressCalibration->setValue(ProgressCalibration->maximum());
    if (!table) {
        // No table with an empty problem means the callback stopped the run; a text in it means
        // that the run failed.
        LabelCalibration->setText(problem.isEmpty()
                                      ? QStringLiteral("Calibration annulée : la sévérité n'a pas changé.")
                                      : QStringLiteral("Calibration impossible : %1").arg(problem));
        UpdateCalibrationButtons();
        return;
    }
    lastCalibration_ = *table;
    const int chosen = ChosenStrictness(*table);
    // An unchanged level is still written when there is no file yet, so the vocabulary no longer
    // depends on the default. With the file present and the level unchanged, nothing is written.
    if (chosen != before || !QFileInfo::exists(StrictnessPath())) {
        const std::string text = contracts::StrictnessText(chosen);
        if (!WriteOwnFile(StrictnessPath(), QByteArray::fromStdString(text))) {
            LabelCalibration->setText(QStringLiteral("La sévérité %1 n'a pas pu être écrite.").arg(chosen));
            UpdateCalibrationButtons();
            return;
        }
    }
    ShowCalibrationResult(*table, before, chosen, static_cast<int>(utterances.size()), takes);
    ShowStrictness();
    UpdateCalibrationButtons();
}

void Form1::ShowCalibrationResult(const LevelTable& table, int before, int chosen, int pieces, int takes)
{
    // The table starts at the lowest level, so with levels from 1 to 5, strictness 3 is at index
    // 2. Both `before` and `chosen` must lie within the limits, as the index is not checked.
    const LevelCounts& was = table[static_cast<std::size_t>(before - contracts::kMinStrictness)];
    const LevelCounts& now = table[static_cast<std::size_t>(chosen - contracts::kMinStrictness)];
    QStringList lines;
    lines.append(QStringLiteral("Sévérité %1 écrite dans %2.").arg(chosen).arg(contracts::kStrictnessFileName));
    lines.append(QStringLiteral("Passages de conversation pris pour une commande, sur %1 : avant (sévérité %2) %3, "
                                "après (sévérité %4) %5.")
                     .arg(pieces)
                     .arg(before)
                     .arg(was.talkAccepted)
                     .arg(chosen)
                     .arg(now.talkAccepted));
    // The table counts refusals while this line shows successes: 8 takes with 2 refused are shown
    // as 6 recognised. Without takes the line is left out, since a zero out of zero would say
    // nothing.
    if (takes > 0)
        lines.append(QStringLiteral("Vos prises reconnues comme leur mot, sur %1 : avant %2, après %3.")
                         .arg(takes)
                         .arg(takes - was.takesRefused)
                         .arg(takes - now.takesRefused));
    QStringList levels;
    // With takes, an item such as "3 : 1 / 2" reads: at strictness 3, one passage of talk accepted
    // and two takes refused.
    for (int level = contracts::kMinStrictness; level <= contracts::kMaxStrictness; ++level) {
        const LevelCounts& counts = table[static_cast<std::size_t>(level - contracts::kMinStrictness)];
        levels.append(takes > 0
                          ? QStringLiteral("%1 : %2 / %3").arg(level).arg(counts.talkAccepted).arg(counts.takesRefused)
                          : QStringLiteral("%1 : %2").arg(level).arg(counts.talkAccepted));
    }
    lines.append((takes > 0 ? QStringLiteral("Par sévérité (passages pris / prises refusées) : ")
                            : QStringLiteral("Par sévérité (passages pris) : "))
                 + levels.join(QStringLiteral(" ; ")));
    // Only one warning is shown. Accepted talk comes first, so when talk is accepted and takes are
    // refused at the same level, the text is about the talk.
    if (!StrictnessMeetsBoth(table, chosen))
        lines.append(now.talkAccepted > 0
                         ? QStringLiteral("Attention : même à cette sévérité, de la conversation passe pour une "
                                          "commande. Enregistrez de nouvelles prises, plus nettes, ou choisissez des "
                                          "mots plus longs et plus différents.")
                         : QStringLiteral("Attention : à cette sévérité, certaines de vos prises ne sont plus "
                                          "reconnues. Enregistrez-les à nouveau."));
    LabelCalibration->setText(lines.join(u'\n'));
}

void Form1::UpdateCalibrationButtons()
{
    // Everything here is derived from the phase, testing_, recording_ and the files present, so it
    // can be called at any time, but must be called after each change to one of them.
    const bool idle = calibrationPhase_ == CalibrationPhase::None;
    cmdCalibrate->setEnabled(idle && !testing_ && !recording_);
    cmdCalibrateEnd->setEnabled(calibrationPhase_ == CalibrationPhase::Talk);
    cmdCalibrateCancel->setEnabled(!idle);
    // Not disabled by testing_, because this button is also the one that stops the test.
    cmdTest->setEnabled(idle && !recording_);
    // This method only ever disables Record; turning it on again is left to the code that knows
    // the recording's state.
    if (!idle || testing_)
        cmdRecord->setEnabled(false);
    // While the engine judges, the window answers only "Annuler": the
    // vocabulary stays as the calibration found it.
    const bool judging = calibrationPhase_ == CalibrationPhase::Judging;
    // The casts give the list a single element type, which the loop needs. The calibration frame
    // is left out on purpose: disabling it would disable the cancel button inside it.
    for (QWidget* frame : {static_cast<QWidget*>(FrameFiles), static_cast<QWidget*>(FrameWords),
                           static_cast<QWidget*>(FrameRecording), static_cast<QWidget*>(cmdUsePanel)})
        frame->setEnabled(!judging);
    // Only the presence of the two files is checked here; whether they can be read is found out on
    // the click. The test on folder_ comes first, as an empty folder would make the paths point to
    // the root.
    cmdRecalibrate->setEnabled(idle && !testing_ && !recording_ && !folder_.isEmpty()
                               && QFileInfo::exists(CalibrationPath(kCalibrationRoomName))
                               && QFileInfo::exists(CalibrationPath(kCalibrationTalkName)));
}

} // namespace training_assistant
