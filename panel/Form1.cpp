// The window, its start-up and shut-down, the configuration file and the
// four path pickers.
#include "panel/Form1.h"

#include "desktop-common/InputTextFile.h"
#include "platform/gui/MessageBox.h"
#include "panel/Module1.h"
#include "contracts/PanelConfiguration.h"
#include "desktop-common/TextConventions.h"
#include "platform/gui/Twips.h"
#include "platform/gui/Validate.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panel {

namespace {

constexpr int kClientWidthTwips = 11820;
constexpr int kClientHeightTwips = 4620;
constexpr int kDesignTimerInterval = 2; // ms; set to 1 at start-up
constexpr int kTimerInterval = 1;

const char* const kConfigurationName = contracts::kPanelConfigurationFileName;
const char* const kDefaultAddress = contracts::kDefaultPortAddressText;
// The sixth line of config.ini: continuous listening ticked or not.
const char* const kListeningTicked = contracts::kListeningTicked;
const char* const kListeningCleared = contracts::kListeningCleared;

// Text of the files, in the system's 8-bit encoding.
std::string FileText(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString BoxText(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QFont CaptionFont()
{
    QFont font = DesignFont("Comic Sans MS", 9.75, true);
    font.setItalic(true);
    return font;
}

QGroupBox* MakeFrame(QWidget* parent, const QString& caption, int l, int t, int w, int h)
{
    auto* frame = new QGroupBox(caption, parent);
    PlaceTwips(frame, l, t, w, h);
    return frame;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int l, int t, int w, int h)
{
    auto* button = new QPushButton(caption, parent);
    PlaceTwips(button, l, t, w, h);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, int l, int t, int w, int h)
{
    auto* label = new QLabel(caption, parent);
    PlaceTwips(label, l, t, w, h);
    return label;
}

// A label that sizes to its text, in the given font.
QLabel* MakeAutoSizeLabel(QWidget* parent, const QString& caption, const QFont& font, int l, int t, int w, int h)
{
    QLabel* label = MakeLabel(parent, caption, l, t, w, h);
    label->setFont(font);
    SizeLabelToText(label);
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, int l, int t, int w, int h)
{
    auto* box = new QLineEdit(parent);
    PlaceTwips(box, l, t, w, h);
    return box;
}

// A path box holds a whole line of config.ini (a box's own default limit,
// 32767 characters, would cut a longer line).
QLineEdit* MakePathBox(QWidget* parent, int l, int t, int w, int h)
{
    QLineEdit* box = MakeTextBox(parent, l, t, w, h);
    box->setMaxLength(static_cast<int>(kMaxTextLineLength));
    return box;
}

// A graphical button showing a small picture: an open folder.
QPushButton* MakePickerButton(QWidget* parent, int l, int t, int w, int h)
{
    QPushButton* button = MakeButton(parent, QString(), l, t, w, h);
    button->setIcon(button->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setIconSize(QSize(24, 24));
    return button;
}

// Writes config.ini's text in place of what it held. The open does not wait
// (a FIFO would block it until some reader came), and only a regular file,
// or one just made, is emptied and written: false for anything else.
bool WriteConfigurationFile(const std::string& path, const std::string& content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info { };
    bool written = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) == 0;
    for (size_t done = 0; written && done < content.size();) {
        const ssize_t got = write(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        written = got > 0;
        done += written ? static_cast<size_t>(got) : 0;
    }
    return close(fd) == 0 && written;
}

} // namespace

std::optional<int16_t> PortAddressFromText(const QString& text)
{
    const std::optional<uint16_t> address = contracts::PortAddressOfText(FileText(text));
    if (!address)
        return std::nullopt;
    return static_cast<int16_t>(*address);
}

Form1::Form1(QString programFolder, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint),
      programFolder_(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(programFolder)),
      folders_(PanelFilesFolders(programFolder_)),
      endProgram_([] { QCoreApplication::quit(); })
{
    setWindowTitle("Marlo");
    setFont(DesignFont("MS Sans Serif", 8.25));
    setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    CreateControls();
    ConnectHandlers();
    CentreOnScreen();
    // The input is made at each start, from the factory a test may give.
    listening_ = std::make_unique<listening::ListeningSession>(
        [this] { return listeningInputFactory_ ? listeningInputFactory_() : DefaultListeningInput(); },
        static_cast<listening::ListeningSession::Host&>(*this));
    listening_->AddSink(portEvents_);
}

// The sound input and the capture device go first, while everything their
// teardown may reach is still there: destroying a recording audio source
// runs the event loop (Qt's PulseAudio source does), where the tick and the
// listening's queued calls would otherwise run on members already destroyed.
Form1::~Form1()
{
    ended_ = true;
    Timer->stop();
    StopListening();
    CloseCaptureDevice();
}

QString Form1::ConfigurationPath() const
{
    return folders_.configuration + "/" + kConfigurationName;
}

// --- controls -------------------------------------------------------------------

void Form1::CreateControls()
{
    CreateCaptureFrame();
    CreateInformationFrame();
    CreateEngineFrame();
    CreatePortFrame();
    CreateButtons();
}

void Form1::CreateCaptureFrame()
{
    Frame1 = MakeFrame(this, "Capture audio", 120, 120, 4815, 1695);
    cmdRecord = MakeButton(Frame1, "Enregistrer", 120, 360, 1455, 495);
    cmdStop = MakeButton(Frame1, "Arrêter", 1680, 360, 1455, 495);
    cmdStop->setEnabled(false);
    cmdPlay = MakeButton(Frame1, "Jouer", 3240, 360, 1455, 495);
    cmdPlay->setEnabled(false);
    CheckMarlo = new QCheckBox(Frame1);
    PlaceTwips(CheckMarlo, 240, 960, 255, 255);
    CheckMarlo->setChecked(true);
    Label2 = MakeAutoSizeLabel(Frame1, "Mode reconnaissance vocale", DesignFont("MS Sans Serif", 8.25, true), 600, 960,
                               2505, 195);
    // In the frame's free space right of the recognition-mode caption; no
    // other control of the window moves.
    CheckEcoute = new QCheckBox(QStringLiteral("Écoute continue"), Frame1);
    PlaceTwips(CheckEcoute, 3060, 930, 1635, 315);
    Label1 = MakeLabel(Frame1, QString(), 120, 1320, 2775, 255);
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    cmdSave = MakeButton(Frame1, "Sauvegarder sous", 3000, 1320, 1695, 255);
    cmdSave->setEnabled(false);
}

void Form1::CreateInformationFrame()
{
    Frame2 = MakeFrame(this, QString(), 120, 1920, 4815, 2655);
    cmdStats = MakeButton(Frame2, "Informations", 120, 240, 1335, 255);
    cmdStats->setFont(DesignFont("Arial", 9, true));
    Label4 = MakeLabel(Frame2, "<- Cliquez ici pour afficher les informations", 1560, 240, 3135, 255);
    TxtInfos = new QPlainTextEdit(Frame2);
    PlaceTwips(TxtInfos, 120, 600, 4575, 1935);
    TxtInfos->setReadOnly(true);
    TxtInfos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void Form1::CreateEngineFrame()
{
    Frame3 = MakeFrame(this, "Configuration du moteur de reconnaissance vocale", 5040, 120, 6735, 2895);
    const QFont captionFont = CaptionFont();
    Label5 = MakeAutoSizeLabel(Frame3, "Programme principal:", captionFont, 120, 360, 1980, 285);
    TextPathMarlo = MakePathBox(Frame3, 120, 600, 5775, 285);
    cmdPathMarlo = MakePickerButton(Frame3, 6000, 480, 615, 495);
    Label6 = MakeAutoSizeLabel(Frame3, "Dictionnaire:", captionFont, 120, 960, 1215, 285);
    TextPathDictionnary = MakePathBox(Frame3, 120, 1200, 5775, 285);
    cmdPathDictionnary = MakePickerButton(Frame3, 6000, 1080, 615, 495);
    Label7 = MakeAutoSizeLabel(Frame3, "Fichier de communication:", captionFont, 120, 1560, 2505, 285);
    TextPathOutputFile = MakePathBox(Frame3, 120, 1800, 5775, 285);
    cmdPathOutputFile = MakePickerButton(Frame3, 6000, 1680, 615, 495);
    Label8 = MakeAutoSizeLabel(Frame3, "Commandes vocales:", captionFont, 120, 2160, 1890, 285);
    TextPathCommandVocale = MakePathBox(Frame3, 120, 2400, 5775, 285);
    cmdPathCommandVocale = MakePickerButton(Frame3, 6000, 2280, 615, 495);

    Timer = new QTimer(Frame3);
    Timer->setInterval(kDesignTimerInterval);
    Timer->start();
}

void Form1::CreatePortFrame()
{
    Frame4 = MakeFrame(this, "Port parallele", 5040, 3120, 6735, 975);
    Frame5 = MakeFrame(Frame4, "Valeur", 120, 240, 2895, 615);
    for (int bit = 7; bit >= 0; --bit) {
        LPT[bit] = new QCheckBox(Frame5);
        LPT[bit]->setObjectName(QString("LPT%1").arg(bit));
        PlaceTwips(LPT[bit], 120 + 240 * (7 - bit), 240, 255, 255);
    }
    TextPortData = MakeTextBox(Frame5, 2160, 240, 615, 285);
    TextPortData->setAlignment(Qt::AlignCenter);
    TextPortData->setFont(DesignFont("MS Sans Serif", 9.75, true));
    Label3 = MakeAutoSizeLabel(Frame4, "Adresse du port parallèle:", CaptionFont(), 3120, 360, 2520, 285);
    TextLPTAddress = MakeTextBox(Frame4, 5760, 360, 615, 285);
    TextLPTAddress->setFont(DesignFont("MS Sans Serif", 9.75, true));
    TextLPTAddress->setMaxLength(kAddressTypedLength);
}

void Form1::CreateButtons()
{
    cmdConfigSav = MakeButton(this, "Sauvegarder configuration", 5040, 4200, 2175, 375);
    cmdResetLPT = MakeButton(this, "Initialiser port parallele", 7320, 4200, 2295, 375);
    cmdQuitter = MakeButton(this, "Quitter", 9720, 4200, 2055, 375);
}

void Form1::ConnectHandlers()
{
    connect(cmdRecord, &QPushButton::clicked, this, [this] { cmdRecord_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdPlay, &QPushButton::clicked, this, [this] { cmdPlay_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdStats, &QPushButton::clicked, this, [this] { cmdStats_Click(); });
    connect(CheckEcoute, &QCheckBox::clicked, this, [this] { CheckEcoute_Click(); });
    // The "Écoute" box from the check box's own menu: no control moves.
    CheckEcoute->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* settings = new QAction(QStringLiteral("Réglages de l'écoute…"), CheckEcoute);
    CheckEcoute->addAction(settings);
    CheckEcoute->setToolTip(QStringLiteral("Clic droit : réglages de l'écoute (mot d'armement, d'arrêt, de sommeil)"));
    connect(settings, &QAction::triggered, this, [this] { ShowListeningSettings(); });
    connect(cmdPathMarlo, &QPushButton::clicked, this, [this] { cmdPathMarlo_Click(); });
    connect(cmdPathDictionnary, &QPushButton::clicked, this, [this] { cmdPathDictionnary_Click(); });
    connect(cmdPathOutputFile, &QPushButton::clicked, this, [this] { cmdPathOutputFile_Click(); });
    connect(cmdPathCommandVocale, &QPushButton::clicked, this, [this] { cmdPathCommandVocale_Click(); });
    connect(cmdConfigSav, &QPushButton::clicked, this, [this] { cmdConfigSav_Click(); });
    connect(cmdResetLPT, &QPushButton::clicked, this, [this] { cmdResetLPT_Click(); });
    connect(cmdQuitter, &QPushButton::clicked, this, [this] { cmdQuitter_Click(); });
    // clicked comes from the user only: a refresh that sets a box writes nothing.
    for (int bit = 0; bit < 8; ++bit)
        connect(LPT[bit], &QCheckBox::clicked, this, [this, bit] { LPT_Click(bit); });
    OnValidate(TextPortData, [this] { TextPortData_Validate(); });
    connect(TextLPTAddress, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Back to the typing limit once a longer loaded text is cut down to it.
        if (text.size() <= kAddressTypedLength && TextLPTAddress->maxLength() > kAddressTypedLength)
            TextLPTAddress->setMaxLength(kAddressTypedLength);
    });
    connect(Timer, &QTimer::timeout, this, [this] { Timer_Timer(); });
}

void Form1::SetAddressText(const QString& text)
{
    // QLineEdit cuts text set by the program to its maximum length; the
    // box's limit is on typing only.
    TextLPTAddress->setMaxLength(std::max<int>(kAddressTypedLength, static_cast<int>(text.size())));
    TextLPTAddress->setText(text);
}

void Form1::CentreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// --- start-up and shut-down -----------------------------------------------------------

void Form1::Form_Load()
{
    PreparePanelFolders(programFolder_, folders_);
    if (!LoadConfiguration())
        return;
    if (TextLPTAddress->text().isEmpty())
        SetAddressText(kDefaultAddress);
    if (!TakePortAddress())
        return;
    if (!port_.Initialize(PortNumber())) {
        ShowMessageBox(this, "Impossible d'initialiser la librairie WinIO.dll.", "WinIO.dll", MessageIcon::Error);
        Form_Unload();
        return;
    }
    Timer->setInterval(kTimerInterval);
    Timer->start();
    if (listenAtStart_) {
        CheckEcoute->setChecked(true);
        CheckEcoute_Click();
    }
}

std::array<Form1::ConfigurationBox, 5> Form1::ConfigurationBoxes() const
{
    return {{{TextPathMarlo, Label5},
             {TextPathDictionnary, Label6},
             {TextPathOutputFile, Label7},
             {TextPathCommandVocale, Label8},
             {TextLPTAddress, Label3}}};
}

// Five lines into the five boxes; a missing file leaves them empty, a file
// that cannot be read or has fewer lines ends the start-up.
bool Form1::LoadConfiguration()
{
    const std::string path = FileText(ConfigurationPath());
    if (!FileExists(path))
        return true;
    InputTextFile file(path); // a folder, a FIFO or a device cannot be read
    if (!file.is_open())
        return false;
    contracts::PanelConfiguration configuration;
    const int read = contracts::ReadPanelConfiguration(file, configuration);
    // The boxes take the lines that were read, in order, even when the file ends early.
    const auto boxes = ConfigurationBoxes();
    const auto lines = contracts::ConfigurationLines(configuration);
    for (int i = 0; i < std::min(read, static_cast<int>(lines.size())); ++i) {
        QLineEdit* const box = boxes[static_cast<std::size_t>(i)].box;
        if (box == TextLPTAddress)
            SetAddressText(BoxText(*lines[i]));
        else
            box->setText(BoxText(*lines[i]));
        loadedLines_.push_back({box, *lines[i], box->text()});
    }
    if (read < static_cast<int>(lines.size()))
        return false;
    // The sixth line, added for continuous listening ("1" ticked); a file
    // of five lines leaves it unticked, and older panels read no further.
    loadedListeningLine_ = configuration.listening.has_value();
    listenAtStart_ = configuration.listening == kListeningTicked;
    return true;
}

// The bytes a box is saved as: those it was loaded from while its text is
// the one it was given (a path in another encoding stays byte for byte),
// else its text in the 8-bit encoding. nullopt when that text cannot be a
// line that reads back the same: a line end inside it, a character the
// encoding cannot hold, or more than a line can hold.
std::optional<std::string> Form1::ConfigurationLine(const QLineEdit* box) const
{
    for (const LoadedLine& loaded : loadedLines_)
        if (loaded.box == box && loaded.shown == box->text())
            return loaded.bytes;
    const std::string bytes = FileText(box->text());
    if (!contracts::IsConfigurationLine(bytes) || BoxText(bytes) != box->text())
        return std::nullopt;
    return bytes;
}

bool Form1::TakePortAddress()
{
    const std::optional<int16_t> address = PortAddressFromText(TextLPTAddress->text());
    if (!address)
        return false;
    PORT_ADDRESS = *address;
    return true;
}

void Form1::Form_Unload()
{
    if (ended_)
        return;
    ended_ = true;
    Timer->stop();
    StopListening();
    CloseCaptureDevice();
    port_.Shutdown();
    hide();
    endProgram_();
}

void Form1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void Form1::cmdQuitter_Click()
{
    Form_Unload();
}

// --- configuration and path pickers -----------------------------------------------------

void Form1::cmdConfigSav_Click()
{
    const QString path = ConfigurationPath();
    contracts::PanelConfiguration configuration;
    const auto targets = contracts::ConfigurationLines(configuration);
    size_t next = 0;
    for (const auto& [box, label] : ConfigurationBoxes()) {
        const std::optional<std::string> line = ConfigurationLine(box);
        if (!line) {
            // Changing the text to make it fit would lose it: the file stays as it was.
            ShowMessageBox(this,
                           "Le texte de « " + label->text() + " » ne peut pas être enregistré tel quel dans " + path
                               + " : la configuration n'est pas modifiée.",
                           "Sauvegarder configuration", MessageIcon::Error);
            return;
        }
        *targets[next++] = *line;
    }
    // A file of five lines, as an older panel wrote it, stays so while
    // listening is off; once the sixth line is there, it stays.
    if (CheckEcoute->isChecked() || loadedListeningLine_ || loadedLines_.empty()) {
        configuration.listening.emplace(CheckEcoute->isChecked() ? kListeningTicked : kListeningCleared);
        loadedListeningLine_ = true;
    }
    const std::string content = contracts::PanelConfigurationText(configuration);
    // The program goes on; the user learns that the configuration was not kept.
    if (!WriteConfigurationFile(FileText(path), content))
        ShowMessageBox(this, "Impossible d'enregistrer la configuration dans le fichier " + path + ".",
                       "Sauvegarder configuration", MessageIcon::Error);
}

void Form1::PickPath(QLineEdit* box, const QString& filter)
{
    Dialog.Filter = filter;
    if (!Dialog.ShowOpen(this))
        return;
    box->setText(Dialog.FileName);
}

void Form1::cmdPathMarlo_Click()
{
    PickPath(TextPathMarlo, "Fichier executable (*.exe*)|*.exe");
}

void Form1::cmdPathDictionnary_Click()
{
    PickPath(TextPathDictionnary, "Dictionnaire audio (*.txt*)|*.txt");
}

void Form1::cmdPathOutputFile_Click()
{
    PickPath(TextPathOutputFile, "Fichier de sortie (*.txt*)|*.txt");
}

void Form1::cmdPathCommandVocale_Click()
{
    PickPath(TextPathCommandVocale, "Fichier de commandes (*.txt*)|*.txt");
}

// --- timer ------------------------------------------------------------------------------

void Form1::Timer_Timer()
{
    RefreshCaptureStatus();
    RefreshPortDisplay();
}

// --- information box --------------------------------------------------------------------

void Form1::SetInfoText(const QString& text)
{
    infoText_ = text;
    // The box shows the lines; CR LF is how the panel keeps them.
    TxtInfos->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    TxtInfos->moveCursor(QTextCursor::End);
    TxtInfos->ensureCursorVisible();
}

void Form1::AppendInfo(const QString& line)
{
    SetInfoText(infoText_ + line + QStringLiteral("\r\n"));
}

} // namespace panel
