// The control panel's window: capture controls, information box, the
// recognition engine's configuration and the parallel-port panel.
//
// The window's code is split by job:
//   Form1.cpp      controls, start-up, shut-down, configuration, path pickers
//   Form1Port.cpp  the parallel-port panel and its refresh
//   Form1Capture.cpp  the capture buttons, status line and capture report
//   Form1Recognition.cpp  the recognition cycle: spoken word to port byte
//   Form1Listening.cpp  continuous listening: each utterance runs the cycle
#pragma once

#include "platform/capture/CaptureCommands.h"
#include "platform/gui/CommonDialog.h"
#include "listening/ListeningSession.h"
#include "listening/RecognitionCycle.h"
#include "panel/ListeningInput.h"
#include "platform/gui/MessageBox.h"
#include "panel/PanelFiles.h"
#include "platform/port/PortAccess.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace panel {

// The window runs the listening library's cycle and session: it shows their
// lines and outcomes and holds its buttons while the engine runs.
class ListeningSettingsBox;

class Form1 : public QWidget, private listening::CycleObserver, private listening::ListeningSession::Host {
public:
    // `programFolder` is the panel program's folder (empty: the running
    // program's); config.ini and the recordings written for the engine are
    // kept beside it or, installed, in the user's folders (PanelFiles.h).
    explicit Form1(QString programFolder = QString(), QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: configuration, port address, port access, timer.
    void Form_Load();
    // Shut-down: capture device, port access, end of the program.
    void Form_Unload();
    // True once the shut-down has run: the program is ending and no further
    // event of the window runs.
    bool HasEnded() const { return ended_; }
    // What ending the program does (default: leave the application's event
    // loop). A wait loop of the window must stop when HasEnded() is true.
    void SetEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

    QString ConfigurationPath() const;
    listening::ListeningWords ListeningWordsOfFile();
    // The "Écoute" box (listening.ini), opened from the check box's menu;
    // the box shown, owned by the window.
    ListeningSettingsBox* ShowListeningSettings();

    // I/O address of the port's data register, set once at start-up; values
    // from 0x8000 up are negative, the port number is the 16 bits unsigned.
    int16_t PORT_ADDRESS = 0;
    uint16_t PortNumber() const { return static_cast<uint16_t>(PORT_ADDRESS); }
    port::PortAccess& Port() { return port_; }
    // The capture device behind the capture buttons, driven by its command texts.
    capture::CaptureCommands& Capture() { return capture_; }

    // --- handlers (named after control and event) -----------------------------
    void cmdQuitter_Click();
    void cmdConfigSav_Click();
    void cmdPathMarlo_Click();
    void cmdPathDictionnary_Click();
    void cmdPathOutputFile_Click();
    void cmdPathCommandVocale_Click();
    void cmdResetLPT_Click();
    void LPT_Click(int bit);
    void TextPortData_Validate();
    void Timer_Timer();

    // Capture and capture report.
    void cmdRecord_Click();
    void cmdStop_Click();
    void cmdPlay_Click();
    void cmdSave_Click();
    void cmdStats_Click();
    // Continuous listening: ticked, it starts; cleared, it stops at once.
    void CheckEcoute_Click();

    // --- the recognition cycle ---------------------------------------------------
    void RunRecognition();
    // The recording the cycle writes for the engine: output.wav in the panel's state folder.
    QString RecordingPath() const;
    // The engine's command line: the three paths quoted, then -d.
    QString EngineCommandLine() const;

    // --- continuous listening -----------------------------------------------------
    // True while "Écoute continue" listens (ticked and its input running).
    bool IsListening() const { return listening_->IsRunning(); }
    // True while a recognition cycle runs (Stop's or listening's).
    bool CycleRunning() const { return cycleRunning_; }
    // Where listening takes its sound (default: the default input).
    void SetListeningInputFactory(std::function<std::unique_ptr<panel::ListeningInput>()> factory)
    {
        listeningInputFactory_ = std::move(factory);
    }
    // Every listening event also goes to `sink` (none by default); null: no more.
    void SetListeningEventSink(listening::EventSink* sink);
    // The status line while listening: " écoute", " parole", " reconnaissance",
    // or the last result for a moment after a cycle.
    QString ListeningStatusText() const;
    // How long each stage of the last hands-free cycle took, in ms: the
    // hangover (end of the word to the end of the utterance, as heard), then
    // writing output.wav, the engine, reading the verdict and the port write.
    struct ListeningTimings {
        double hangoverMs = 0;
        double saveMs = 0;
        double engineMs = 0;
        double portMs = 0;
    };
    const ListeningTimings& LastListeningTimings() const { return listeningTimings_; }

    // --- the information box ------------------------------------------------------
    // The box's text as the panel wrote it, lines ended by CR LF.
    const QString& InfoText() const { return infoText_; }
    void SetInfoText(const QString& text);
    // Appends a line and its CR LF.
    void AppendInfo(const QString& line);

    // --- routines of the port panel --------------------------------------------
    void ShowPortValue(int16_t& value);
    void SetPortBit(int16_t mask, bool set);

    // --- controls ---------------------------------------------------------------
    QGroupBox* Frame1;
    QPushButton* cmdRecord;
    QPushButton* cmdStop;
    QPushButton* cmdPlay;
    QCheckBox* CheckMarlo;
    QLabel* Label2;
    QCheckBox* CheckEcoute; // "Écoute continue"
    QLabel* Label1;
    QPushButton* cmdSave;

    QGroupBox* Frame2;
    QPushButton* cmdStats;
    QLabel* Label4;
    QPlainTextEdit* TxtInfos;

    QGroupBox* Frame3;
    QLabel* Label5;
    QLineEdit* TextPathMarlo;
    QPushButton* cmdPathMarlo;
    QLabel* Label6;
    QLineEdit* TextPathDictionnary;
    QPushButton* cmdPathDictionnary;
    QLabel* Label7;
    QLineEdit* TextPathOutputFile;
    QPushButton* cmdPathOutputFile;
    QLabel* Label8;
    QLineEdit* TextPathCommandVocale;
    QPushButton* cmdPathCommandVocale;
    QTimer* Timer;
    CommonDialog Dialog;

    QGroupBox* Frame4;
    QGroupBox* Frame5;
    QCheckBox* LPT[8]; // LPT[n] is the box LPTn of bit n
    QLineEdit* TextPortData;
    QLabel* Label3;
    QLineEdit* TextLPTAddress;

    QPushButton* cmdConfigSav;
    QPushButton* cmdResetLPT;
    QPushButton* cmdQuitter;

    // TextLPTAddress's typing limit.
    static constexpr int kAddressTypedLength = 4;
    // Puts text into TextLPTAddress whatever its length: only typing is
    // limited, text from config.ini is kept whole.
    void SetAddressText(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateCaptureFrame();
    void CreateInformationFrame();
    void CreateEngineFrame();
    void CreatePortFrame();
    void CreateButtons();
    void ConnectHandlers();
    void CentreOnScreen();

    // The five boxes in config.ini's line order, each with its caption.
    struct ConfigurationBox {
        QLineEdit* box;
        const QLabel* caption;
    };
    std::array<ConfigurationBox, 5> ConfigurationBoxes() const;

    // Start-up steps; false ends the start-up silently.
    bool LoadConfiguration();
    bool TakePortAddress();

    void PickPath(QLineEdit* box, const QString& filter);

    // First half of every tick: the capture status line.
    void RefreshCaptureStatus();
    // Second half: the port read back into the eight boxes and the value box.
    void RefreshPortDisplay();
    // Shut-down step: closes the capture device.
    void CloseCaptureDevice();

    // Steps of the recognition cycle.
    void RecogniseRecording();
    void Report(const QString& text, const QString& title, MessageIcon icon, const QString& statusLine);
    listening::CycleFiles CycleFiles() const;
    listening::EngineRunResult RunEngineInTerminal();
    // What the cycle tells the window (listening::CycleObserver).
    void InfoLine(const QString& line) override;
    bool Outcome(listening::Verdict verdict, const QString& word) override;
    void EngineStarting() override;
    void EngineEnded() override;

    // config.ini's line for a box, as it is saved (Form1.cpp).
    std::optional<std::string> ConfigurationLine(const QLineEdit* box) const;

    // The lines read from config.ini at start-up, with the text each box
    // was given from them.
    struct LoadedLine {
        const QLineEdit* box;
        std::string bytes;
        QString shown;
    };
    std::vector<LoadedLine> loadedLines_;

    // The capture buttons as Record and Stop leave them, and what the window
    // shows: all held disabled while the engine runs, Record, Stop and Save
    // as while listening.
    void SetCaptureButtons(bool stop, bool play, bool save);
    void ShowCaptureButtons();

    // Continuous listening.
    void StartListening();
    void StopListening();
    // Each utterance's cycle (listening::ListeningSession::Host).
    std::optional<listening::CycleResult> RunCycle(std::span<const std::int16_t> utterance, double hangoverMs) override;

    QString programFolder_;
    PanelFolders folders_;
    port::PortAccess port_;
    capture::CaptureCommands capture_;
    bool ended_ = false;
    QString infoText_;
    std::function<void()> endProgram_;

    struct {
        bool stop = false;
        bool play = false;
        bool save = false;
    } captureButtons_;
    bool engineRunning_ = false;
    bool cycleRunning_ = false;
    bool handsFree_ = false; // the running cycle was started by listening
    bool listenAtStart_ = false; // config.ini's sixth line says "1"
    bool loadedListeningLine_ = false; // config.ini had a sixth line
    int timerBeforeListening_ = 1; // the timer's interval, given back when listening stops

    std::function<std::unique_ptr<panel::ListeningInput>()> listeningInputFactory_;
    listening::PortEventSink portEvents_ {port_}; // the port's own event channel (MQTT), when it has one
    std::unique_ptr<listening::ListeningSession> listening_;
    listening::EventSink* listeningSink_ = nullptr;
    QString listeningResult_; // shown on the status line for a moment after a cycle
    QElapsedTimer listeningResultShown_;
    ListeningTimings listeningTimings_;
};

// PORT_ADDRESS from the address box's text: its hexadecimal digits without
// prefix, as 16 bits; nullopt when the value does not fit 16 bits.
std::optional<int16_t> PortAddressFromText(const QString& text);

} // namespace panel
