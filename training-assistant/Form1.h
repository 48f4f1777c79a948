// The training assistant's window: one vocabulary folder, its table of words
// and bytes, the recording of each word's reference through the capture
// layer, the references made by the engine itself, the warning about words
// that sound alike, the try-it run and the panel's configuration.
//
// The window's code is split by job:
//   Form1.cpp            controls, start-up, settings, folder, engine and panel paths
//   Form1Vocabulary.cpp  the table: add, rename, remove, value; the files rewritten
//   Form1Recording.cpp   record, stop, play, keep, redo; the level meter
//   Form1Try.cpp         comparing the references, the try-it run, "Use in the panel"
//   Form1Calibrate.cpp   "Tester" (words judged one after another) and "Calibrer" (the strictness)
#pragma once

#include "platform/capture/CaptureDevice.h"
#include "platform/gui/CommonDialog.h"
#include "endpointer/Endpointer.h"
#include "training-assistant/Calibration.h"
#include "training-assistant/EngineRun.h"
#include "training-assistant/Similarity.h"
#include "training-assistant/Vocabulary.h"
#include "training-assistant/WrittenFiles.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace training_assistant {

class Form1 : public QWidget {
public:
    // `stateFolder` keeps the assistant's settings and its record of the files
    // it wrote; empty means the user's folders: the settings in
    // ~/.config/Entraineur, the record in ~/.local/share/Entraineur.
    explicit Form1(QString stateFolder = QString(), QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: the engine and panel paths and the last vocabulary folder.
    void Form_Load();

    // --- handlers (named after control and event) -------------------------------
    void cmdBrowseFolder_Click();
    void cmdOpenFolder_Click();
    void cmdBrowseEngine_Click();
    void cmdBrowsePanel_Click();
    void GridWords_SelectionChanged();
    void cmdAdd_Click();
    void cmdRename_Click();
    void cmdSetValue_Click();
    void cmdRemove_Click();
    void cmdRecord_Click();
    void cmdStop_Click();
    void cmdPlay_Click();
    void cmdKeep_Click();
    void cmdRedo_Click();
    void cmdTry_Click();
    void cmdTest_Click();
    void cmdCalibrate_Click();
    void cmdCalibrateEnd_Click();
    void cmdCalibrateCancel_Click();
    void cmdRecalibrate_Click();
    // Sound heard while testing (16-bit samples), as the input delivers it.
    void TestSamples_Arrived(const QByteArray& samples);
    void cmdUsePanel_Click();
    void cmdQuit_Click();
    void Timer_Timer();

    // --- the vocabulary -------------------------------------------------------------
    QString Folder() const { return folder_; }
    const QList<VocabularyWord>& Words() const { return words_; }
    int SelectedWord() const;
    void SelectWord(int row);
    QString ReferencePath(const QString& word, const char* extension) const;
    // The engine the references are made for, by its banner (kept per path).
    const contracts::EngineProfile& Profile() const;
    // The word's reference files for that engine, by its row's naming: WORD.EXT
    // for an engine of one take, the takes WORD.1.EXT .. WORD.N.EXT that exist
    // for the others.
    QStringList ReferenceFiles(const QString& word) const;
    bool HasReference(const QString& word) const;
    QString DictionaryPath() const;
    QString VoiceCommandsPath() const;
    QString ResultPath() const;
    // The pairs of the last comparison that sound alike (indexes into Words()).
    const QList<WordPair>& AlikeWordPairs() const { return alike_; }
    // The word the last try-it run recognised, empty when none.
    const QString& TriedWord() const { return triedWord_; }
    // The capture device of the take being recorded or held; null before the
    // first Record.
    capture::CaptureDevice* Capture() const { return capture_.get(); }
    // The word the endpointer found in the last take (samples from its
    // start), nullopt when none; what Keep and Try save is that cut.
    const std::optional<endpointer::Word>& DetectedWord() const { return detectedWord_; }
    // The decision of the last utterance tested; nullopt before any.
    const std::optional<contracts::EngineDecision>& LastTestDecision() const { return lastTestDecision_; }
    // What the last calibration counted at each strictness; nullopt before any.
    const std::optional<LevelTable>& LastCalibration() const { return lastCalibration_; }
    // The nearest other word of each word with a reference (by the -c
    // comparisons) and their distance.
    struct NearestWord {
        QString word;
        double distance = 0;
    };
    const QHash<QString, NearestWord>& NearestWords() const { return nearest_; }

    // --- controls ---------------------------------------------------------------------
    QGroupBox* FrameFiles;
    QLineEdit* TextFolder;
    QPushButton* cmdBrowseFolder;
    QPushButton* cmdOpenFolder;
    QLineEdit* TextEngine;
    QPushButton* cmdBrowseEngine;
    QLineEdit* TextPanel;
    QPushButton* cmdBrowsePanel;

    QGroupBox* FrameWords;
    QTableWidget* GridWords;
    QLineEdit* TextWord;
    QLineEdit* TextValue;
    QPushButton* cmdAdd;
    QPushButton* cmdRename;
    QPushButton* cmdSetValue;
    QPushButton* cmdRemove;

    QGroupBox* FrameRecording;
    QLabel* LabelWord;
    QPushButton* cmdRecord;
    QPushButton* cmdStop;
    QPushButton* cmdPlay;
    QPushButton* cmdKeep;
    QPushButton* cmdRedo;
    QPushButton* cmdTry;
    QProgressBar* LevelMeter;
    QLabel* LabelStatus;

    QGroupBox* FrameAlike;
    QPlainTextEdit* TxtAlike;
    QGroupBox* FrameTry;
    QPlainTextEdit* TxtTry;

    QGroupBox* FrameCalibrate;
    QLabel* LabelSafe;
    QPushButton* cmdTest;
    QPushButton* cmdCalibrate;
    QPushButton* cmdCalibrateEnd;
    QPushButton* cmdCalibrateCancel;
    QPushButton* cmdRecalibrate;
    QProgressBar* ProgressCalibration;
    QLabel* LabelCalibration;
    QLabel* LabelStrictness;

    QPushButton* cmdUsePanel;
    QPushButton* cmdQuit;
    QTimer* Timer;
    CommonDialog Dialog;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    QGroupBox* CreateFilesFrame();
    QGroupBox* CreateWordsFrame();
    QGroupBox* CreateRecordingFrame();
    QGroupBox* CreateCalibrateFrame();
    void ConnectHandlers();
    void LoadSettings();
    void SaveSettings() const;
    bool OpenFolder(const QString& folder);
    void ShowError(const QString& text, const QString& title);
    void SetStatus(const QString& text);

    // The table and the files of the vocabulary.
    void LoadVocabulary();
    void RefreshTable();
    QStringList WordNames(int leaving = -1) const;
    QString EntryProblem(const QString& word) const;
    bool SaveVocabularyFiles();
    bool WriteOwnFile(const QString& path, const QByteArray& content);
    // Writes the file without asking and remembers it as the assistant's.
    bool WriteFile(const QString& path, const QByteArray& content);
    bool MayReplace(const QString& path);
    bool PlaceOwnFile(const QString& from, const QString& to);
    bool RemoveOwnFile(const QString& path);
    bool RenameReference(const QString& from, const QString& to);
    QStringList FileStems(const QString& word) const;
    QString NextTakeStem(const QString& word) const;
    double ComparedDistance(const QString& first, const QString& second, QString* problem);
    void AfterChange();

    // Recording.
    void CaptureLevel_Changed(int level);
    void UpdateRecordingButtons();
    bool SaveTake(const QString& path);
    void ShowDetectedWord(long long takeSamples);
    void ClearDetectedWord();
    QString TakeProblem(const QString& wavPath) const;
    bool EngineReady();
    QString EnginePath() const;

    // Comparison, try-it, panel.
    void CompareReferences();
    void ShowAlikePairs(const QStringList& names);
    void ShowNearestWords();

    // Tester and Calibrer.
    bool VocabularyReadyToJudge(const QString& title);
    void EndTest();
    void JudgeTestUtterance(const QByteArray& samples);
    QString CalibrationPath(const char* name) const;
    QString StrictnessPath() const;
    int CurrentStrictness() const;
    void ShowStrictness();
    bool CalibrationPossible();
    void FollowCalibrationRecording();
    bool KeepCalibrationRecording(const char* name, const QByteArray& samples);
    void CalibrateOn(const QByteArray& room, const QByteArray& talk);
    void ShowCalibrationResult(const LevelTable& table, int before, int chosen, int pieces, int takes);
    void UpdateCalibrationButtons();
    QString PanelFolder() const;

    QString settingsFolder_;
    QString stateFolder_;
    WrittenFiles written_;
    std::unique_ptr<capture::CaptureDevice> capture_;
    QString folder_;
    QList<VocabularyWord> words_;
    bool recording_ = false;
    bool hasTake_ = false;
    std::optional<endpointer::Word> detectedWord_;
    bool closed_ = false;
    QList<WordPair> alike_;
    QString triedWord_;
    // -c distances by the two feature files' contents: a comparison depends
    // on nothing else, so only pairs with a new reference run the engine.
    QHash<QByteArray, double> distances_;
    mutable QHash<QString, const contracts::EngineProfile*> profiles_;
    std::unique_ptr<QTemporaryDir> scratch_;
    QHash<QString, NearestWord> nearest_;

    bool testing_ = false;
    std::unique_ptr<capture::CaptureDevice> testCapture_;
    std::unique_ptr<endpointer::Endpointer> testEndpointer_;
    int testedCount_ = 0;
    std::optional<contracts::EngineDecision> lastTestDecision_;

    enum class CalibrationPhase { None, Room, Talk, Judging };
    CalibrationPhase calibrationPhase_ = CalibrationPhase::None;
    bool calibrationCancelled_ = false;
    std::unique_ptr<capture::CaptureDevice> calibrationCapture_;
    QByteArray calibrationRoom_;
    std::optional<LevelTable> lastCalibration_;
};

} // namespace training_assistant
