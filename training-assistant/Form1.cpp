// The window, its start-up, its settings and the three paths it works with:
// the vocabulary folder, the engine and the panel.
#include "training-assistant/Form1.h"

#include "training-assistant/EngineRun.h"
#include "platform/gui/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace training_assistant {

namespace {

// The same file name is used in the settings folder and in the state folder, where LoadSettings
// also looks.
const char* const kSettingsName = "entraineur.ini";
const char* const kWrittenFilesName = "fichiers-ecrits.txt";
// The meter and the status line follow the recording this often.
constexpr int kTimerIntervalMs = 50;

QString DefaultStateFolder()
{
    // This path and the settings path below follow the organization and application names of
    // QCoreApplication, so those must be set before a Form1 is built with no folder given.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString DefaultSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// A program in the assistant's own folder (installed together), on the PATH,
// or else in the build tree beside the assistant's folder (../FOLDER/NAME).
QString FindSiblingProgram(const QString& buildFolder, const QString& name)
{
    const QString own = QCoreApplication::applicationDirPath();
    // Gives the real path of an executable file, or an empty string. Links and ".." are resolved,
    // so a program found through the build tree is stored as /build/panel/Marlo and not as
    // /build/training-assistant/../panel/Marlo.
    const auto executable = [](const QString& candidate) {
        const QFileInfo info(candidate);
        return info.isFile() && info.isExecutable() ? info.canonicalFilePath() : QString();
    };
    QString found = executable(own + "/" + name);
    // Each later place is tried only while nothing has been found, so a program installed beside
    // the assistant wins over one on the PATH, and that one over the build tree.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = executable(own + "/../" + buildFolder + "/" + name);
    return found;
}

QPushButton* MakeButton(const QString& caption, QWidget* parent)
{
    // The parent widget owns the button and deletes it; nobody else has to.
    return new QPushButton(caption, parent);
}

QPlainTextEdit* MakeReadOnlyText(QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return box;
}

} // namespace

// A given stateFolder serves for both settings and state; an empty one selects the two standard
// places. settingsFolder_ copies the parameter before stateFolder_ moves from it, and written_
// uses stateFolder_. Members are initialised in the order the class declares them, so that order
// has to stay as it is in this list.
Form1::Form1(QString stateFolder, QWidget* parent)
    : QWidget(parent),
      settingsFolder_(stateFolder.isEmpty() ? DefaultSettingsFolder() : stateFolder),
      stateFolder_(stateFolder.isEmpty() ? DefaultStateFolder() : std::move(stateFolder)),
      written_(stateFolder_ + "/" + kWrittenFilesName),
      scratch_(std::make_unique<QTemporaryDir>())
{
    // The controls must exist before ConnectHandlers, which connects through their pointers.
    // Settings are not read here but in Form_Load.
    CreateControls();
    ConnectHandlers();
}

Form1::~Form1() = default;

void Form1::CreateControls()
{
    setWindowTitle(QStringLiteral("Entraineur - apprendre vos mots au robot"));
    auto* layout = new QGridLayout(this);
    // The files frame spans both columns on top. The words frame takes rows 1 and 2 on the left,
    // level with the recording frame and the alike box on the right. The try box and the
    // calibration frame share row 3, and the buttons end the window in row 4.
    layout->addWidget(CreateFilesFrame(), 0, 0, 1, 2);
    layout->addWidget(CreateWordsFrame(), 1, 0, 2, 1);
    layout->addWidget(CreateRecordingFrame(), 1, 1);

    FrameAlike = new QGroupBox(QStringLiteral("Mots qui se ressemblent"), this);
    TxtAlike = MakeReadOnlyText(FrameAlike);
    (new QVBoxLayout(FrameAlike))->addWidget(TxtAlike);
    layout->addWidget(FrameAlike, 2, 1);

    FrameTry = new QGroupBox(QStringLiteral("Essai"), this);
    TxtTry = MakeReadOnlyText(FrameTry);
    (new QVBoxLayout(FrameTry))->addWidget(TxtTry);
    layout->addWidget(FrameTry, 3, 0);
    layout->addWidget(CreateCalibrateFrame(), 3, 1);

    auto* buttons = new QHBoxLayout;
    cmdUsePanel = MakeButton(QStringLiteral("Utiliser dans le panneau"), this);
    cmdQuit = MakeButton(QStringLiteral("Quitter"), this);
    buttons->addStretch();
    buttons->addWidget(cmdUsePanel);
    buttons->addWidget(cmdQuit);
    layout->addLayout(buttons, 4, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Extra height goes to rows 2 and 3, so the word table and the text boxes grow while the files
    // frame and the buttons keep their height.
    layout->setRowStretch(2, 1);
    layout->setRowStretch(3, 1);

    // Created stopped: Form_Load starts it and closeEvent stops it.
    Timer = new QTimer(this);
    Timer->setInterval(kTimerIntervalMs);
    resize(980, 720);
}

QGroupBox* Form1::CreateFilesFrame()
{
    FrameFiles = new QGroupBox(QStringLiteral("Fichiers"), this);
    auto* grid = new QGridLayout(FrameFiles);
    TextFolder = new QLineEdit(FrameFiles);
    cmdBrowseFolder = MakeButton(QStringLiteral("..."), FrameFiles);
    cmdOpenFolder = MakeButton(QStringLiteral("Ouvrir"), FrameFiles);
    TextEngine = new QLineEdit(FrameFiles);
    cmdBrowseEngine = MakeButton(QStringLiteral("..."), FrameFiles);
    TextPanel = new QLineEdit(FrameFiles);
    cmdBrowsePanel = MakeButton(QStringLiteral("..."), FrameFiles);
    grid->addWidget(new QLabel(QStringLiteral("Dossier du vocabulaire:"), FrameFiles), 0, 0);
    grid->addWidget(TextFolder, 0, 1);
    grid->addWidget(cmdBrowseFolder, 0, 2);
    grid->addWidget(cmdOpenFolder, 0, 3);
    // The names come from the profile table, so an engine added there appears in this caption by
    // itself.
    grid->addWidget(new QLabel(QStringLiteral("Programme principal (%1):").arg(EngineNamesText()), FrameFiles), 1, 0);
    grid->addWidget(TextEngine, 1, 1);
    grid->addWidget(cmdBrowseEngine, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Panneau de contrôle (Marlo):"), FrameFiles), 2, 0);
    grid->addWidget(TextPanel, 2, 1);
    grid->addWidget(cmdBrowsePanel, 2, 2);
    grid->setColumnStretch(1, 1);
    return FrameFiles;
}

QGroupBox* Form1::CreateWordsFrame()
{
    FrameWords = new QGroupBox(QStringLiteral("Mots et commandes"), this);
    auto* layout = new QVBoxLayout(FrameWords);
    GridWords = new QTableWidget(0, 5, FrameWords);
    GridWords->setHorizontalHeaderLabels({QStringLiteral("Mot"), QStringLiteral("Valeur"), QStringLiteral("Octet"),
                                          QStringLiteral("Référence"), QStringLiteral("Mot le plus proche")});
    // Cells cannot be edited in place; a word and its value are typed in the fields below and
    // applied with the buttons.
    GridWords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridWords->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridWords->setSelectionMode(QAbstractItemView::SingleSelection);
    GridWords->verticalHeader()->setVisible(false);
    GridWords->horizontalHeader()->setStretchLastSection(true);
    // Narrow columns for the value and the byte, so that the nearest word,
    // last, is in view without scrolling.
    const int columnWidths[] = {90, 55, 45, 125};
    // Four widths for five columns: the last column has none because it stretches over whatever
    // width is left.
    for (int column = 0; column < 4; ++column)
        GridWords->horizontalHeader()->resizeSection(column, columnWidths[column]);
    GridWords->setWordWrap(false); // a state such as "1 prise : encore une" stays on one line
    layout->addWidget(GridWords);

    auto* edit = new QGridLayout;
    TextWord = new QLineEdit(FrameWords);
    // The field itself stops at kLongestWord characters, so a longer word cannot be typed.
    TextWord->setMaxLength(kLongestWord);
    TextValue = new QLineEdit(FrameWords);
    // Two notations for the same byte: 255 and &HFF are equal.
    TextValue->setPlaceholderText(QStringLiteral("0 à 255, ou &H00 à &HFF"));
    edit->addWidget(new QLabel(QStringLiteral("Mot:"), FrameWords), 0, 0);
    edit->addWidget(TextWord, 0, 1);
    edit->addWidget(new QLabel(QStringLiteral("Valeur:"), FrameWords), 1, 0);
    edit->addWidget(TextValue, 1, 1);
    layout->addLayout(edit);

    auto* buttons = new QHBoxLayout;
    cmdAdd = MakeButton(QStringLiteral("Ajouter"), FrameWords);
    cmdRename = MakeButton(QStringLiteral("Renommer"), FrameWords);
    cmdSetValue = MakeButton(QStringLiteral("Changer la valeur"), FrameWords);
    cmdRemove = MakeButton(QStringLiteral("Supprimer"), FrameWords);
    // The order of this list is the order of the buttons from left to right.
    for (QPushButton* button : {cmdAdd, cmdRename, cmdSetValue, cmdRemove})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    return FrameWords;
}

QGroupBox* Form1::CreateRecordingFrame()
{
    FrameRecording = new QGroupBox(QStringLiteral("Enregistrement"), this);
    auto* layout = new QVBoxLayout(FrameRecording);
    LabelWord = new QLabel(QStringLiteral("Choisissez un mot dans la liste."), FrameRecording);
    layout->addWidget(LabelWord);
    auto* capture = new QHBoxLayout;
    cmdRecord = MakeButton(QStringLiteral("Enregistrer"), FrameRecording);
    cmdStop = MakeButton(QStringLiteral("Arrêter"), FrameRecording);
    cmdPlay = MakeButton(QStringLiteral("Jouer"), FrameRecording);
    for (QPushButton* button : {cmdRecord, cmdStop, cmdPlay})
        capture->addWidget(button);
    layout->addLayout(capture);
    LevelMeter = new QProgressBar(FrameRecording);
    // The meter works in percent. Its format has no placeholder, so the caption stays "Niveau"
    // whatever the value.
    LevelMeter->setRange(0, 100);
    LevelMeter->setValue(0);
    LevelMeter->setFormat(QStringLiteral("Niveau"));
    layout->addWidget(LevelMeter);
    auto* choice = new QHBoxLayout;
    cmdKeep = MakeButton(QStringLiteral("Garder"), FrameRecording);
    cmdRedo = MakeButton(QStringLiteral("Refaire"), FrameRecording);
    cmdTry = MakeButton(QStringLiteral("Essayer ce mot"), FrameRecording);
    for (QPushButton* button : {cmdKeep, cmdRedo, cmdTry})
        choice->addWidget(button);
    layout->addLayout(choice);
    LabelStatus = new QLabel(FrameRecording);
    // ShowError puts whole error messages in this label, and without wrapping a long path would
    // ask for a very wide window.
    LabelStatus->setWordWrap(true);
    layout->addWidget(LabelStatus);
    layout->addStretch();
    return FrameRecording;
}

QGroupBox* Form1::CreateCalibrateFrame()
{
    FrameCalibrate = new QGroupBox(QStringLiteral("Tester et calibrer"), this);
    auto* layout = new QVBoxLayout(FrameCalibrate);
    LabelSafe = new QLabel(QStringLiteral("« Tester » et « Calibrer » n'écrivent sur aucun port et ne touchent à aucun "
                                          "fichier du panneau : sans danger, même robot sous tension."),
                           FrameCalibrate);
    LabelSafe->setWordWrap(true);
    layout->addWidget(LabelSafe);
    auto* buttons = new QHBoxLayout;
    cmdTest = MakeButton(QStringLiteral("Tester"), FrameCalibrate);
    cmdCalibrate = MakeButton(QStringLiteral("Calibrer"), FrameCalibrate);
    cmdCalibrateEnd = MakeButton(QStringLiteral("Terminer"), FrameCalibrate);
    cmdCalibrateCancel = MakeButton(QStringLiteral("Annuler"), FrameCalibrate);
    cmdRecalibrate = MakeButton(QStringLiteral("Recalculer"), FrameCalibrate);
    cmdRecalibrate->setToolTip(
        QStringLiteral("Calibrer de nouveau sur les enregistrements de la dernière calibration"));
    for (QPushButton* button : {cmdTest, cmdCalibrate, cmdCalibrateEnd, cmdCalibrateCancel, cmdRecalibrate})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    ProgressCalibration = new QProgressBar(FrameCalibrate);
    // A range of 0 to 1 at value 0 shows an empty bar. With 0 to 0, Qt would show its busy
    // animation instead.
    ProgressCalibration->setRange(0, 1);
    ProgressCalibration->setValue(0);
    ProgressCalibration->setFormat(QString());
    layout->addWidget(ProgressCalibration);
    // The dash stands until a strictness is known; OpenFolder calls ShowStrictness once a folder
    // is in place.
    LabelStrictness = new QLabel(QStringLiteral("Sévérité : -"), FrameCalibrate);
    layout->addWidget(LabelStrictness);
    // The room's seconds come from the constant, here 30, but the minute of talk is written out in
    // words. A change to kCalibrationTalkSeconds needs this text changed with it.
    LabelCalibration = new QLabel(
        QStringLiteral("« Calibrer » : %1 s de bruit de la pièce, puis une minute de conversation sans les commandes ; "
                       "la sévérité est choisie pour que la conversation ne passe pas pour une commande.")
            .arg(kCalibrationRoomSeconds),
        FrameCalibrate);
    LabelCalibration->setWordWrap(true);
    // Lets the user select and copy the text of this label.
    LabelCalibration->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LabelCalibration);
    layout->addStretch();
    return FrameCalibrate;
}

void Form1::ConnectHandlers()
{
    // Each button is paired with its handler. A new button needs a row here, otherwise a click on
    // it does nothing.
    const std::pair<QPushButton*, void (Form1::*)()> clicks[] = {
        {cmdBrowseFolder, &Form1::cmdBrowseFolder_Click},
        {cmdOpenFolder, &Form1::cmdOpenFolder_Click},
        {cmdBrowseEngine, &Form1::cmdBrowseEngine_Click},
        {cmdBrowsePanel, &Form1::cmdBrowsePanel_Click},
        {cmdAdd, &Form1::cmdAdd_Click},
        {cmdRename, &Form1::cmdRename_Click},
        {cmdSetValue, &Form1::cmdSetValue_Click},
        {cmdRemove, &Form1::cmdRemove_Click},
        {cmdRecord, &Form1::cmdRecord_Click},
        {cmdStop, &Form1::cmdStop_Click},
        {cmdPlay, &Form1::cmdPlay_Click},
        {cmdKeep, &Form1::cmdKeep_Click},
        {cmdRedo, &Form1::cmdRedo_Click},
        {cmdTry, &Form1::cmdTry_Click},
        {cmdTest, &Form1::cmdTest_Click},
        {cmdCalibrate, &Form1::cmdCalibrate_Click},
        {cmdCalibrateEnd, &Form1::cmdCalibrateEnd_Click},
        {cmdCalibrateCancel, &Form1::cmdCalibrateCancel_Click},
        {cmdRecalibrate, &Form1::cmdRecalibrate_Click},
        {cmdUsePanel, &Form1::cmdUsePanel_Click},
        {cmdQuit, &Form1::cmdQuit_Click},
    };
    // The clicked signal carries a bool, which Qt drops because the handlers take no argument.
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
    connect(GridWords, &QTableWidget::itemSelectionChanged, this, &Form1::GridWords_SelectionChanged);
    connect(TextFolder, &QLineEdit::returnPressed, this, &Form1::cmdOpenFolder_Click);
    // Enter in "Valeur" adds the word typed, as "Ajouter" does; Enter in "Mot" goes on to its value.
    connect(TextValue, &QLineEdit::returnPressed, this, &Form1::cmdAdd_Click);
    // setFocus has two overloads, and the empty qOverload picks the one without a focus reason.
    connect(TextWord, &QLineEdit::returnPressed, TextValue, qOverload<>(&QWidget::setFocus));
    connect(Timer, &QTimer::timeout, this, &Form1::Timer_Timer);
}

// --- start-up and settings ------------------------------------------------------------

void Form1::Form_Load()
{
    // The settings come first because they may fill TextFolder, which the test below reads.
    LoadSettings();
    UpdateRecordingButtons();
    Timer->start();
    // The test keeps a remembered folder that has gone from being made again at start-up, since
    // OpenFolder creates a folder that is missing. In that case the window opens with no
    // vocabulary loaded.
    if (!TextFolder->text().isEmpty() && QFileInfo(TextFolder->text()).isDir())
        OpenFolder(TextFolder->text());
}

void Form1::LoadSettings()
{
    // Until they are saved again, the settings of a version that kept them
    // with the state (~/.local/share) are read from there.
    QString path = settingsFolder_ + "/" + kSettingsName;
    // SaveSettings writes to settingsFolder_, so after one save the first path exists and the
    // older file is no longer read. When one folder was given for both roles, the two paths are
    // the same and this changes nothing.
    if (!QFileInfo::exists(path) && QFileInfo::exists(stateFolder_ + "/" + kSettingsName))
        path = stateFolder_ + "/" + kSettingsName;
    const QSettings settings(path, QSettings::IniFormat);
    // A program that has gone since (a build tree removed) is looked for again.
    QString engine = settings.value(QStringLiteral("engine")).toString();
    // The engines in the order the profile table prefers them.
    if (!QFileInfo::exists(engine)) {
        // Cleared so that the loop can use an empty string to mean "not found yet". Once a
        // profile's program is found, the remaining profiles are skipped. A first start, with no
        // saved engine, goes the same way.
        engine.clear();
        for (const contracts::EngineProfile& profile : contracts::kEngineProfiles)
            if (engine.isEmpty())
                engine =
                    FindSiblingProgram(QString::fromLatin1(profile.buildFolder), QString::fromLatin1(profile.name));
    }
    QString panel = settings.value(QStringLiteral("panel")).toString();
    if (!QFileInfo::exists(panel))
        panel = FindSiblingProgram(QStringLiteral("panel"), QStringLiteral("Marlo"));
    TextEngine->setText(engine);
    TextPanel->setText(panel);
    // A folder already in the field before loading wins over the remembered one.
    if (TextFolder->text().isEmpty())
        TextFolder->setText(settings.value(QStringLiteral("folder")).toString());
}

void Form1::SaveSettings() const
{
    QDir().mkpath(settingsFolder_);
    QSettings settings(settingsFolder_ + "/" + kSettingsName, QSettings::IniFormat);
    settings.setValue(QStringLiteral("engine"), TextEngine->text());
    settings.setValue(QStringLiteral("panel"), TextPanel->text());
    // Saves the folder that was really opened, not the text in the field, so a path typed but
    // never opened is not remembered. The engine and the panel are saved as they stand in their
    // fields.
    settings.setValue(QStringLiteral("folder"), folder_);
}

void Form1::closeEvent(QCloseEvent* event)
{
    // A window can receive more than one close event; the flag makes the shutdown steps run once,
    // while each event is still accepted.
    if (!closed_) {
        closed_ = true;
        // Stopped before the captures are released, so no later tick runs once they are gone.
        Timer->stop();
        calibrationCancelled_ = true;
        capture_.reset();
        testCapture_.reset();
        calibrationCapture_.reset();
        SaveSettings();
    }
    event->accept();
}

void Form1::cmdQuit_Click()
{
    // Goes through close() so that closeEvent releases the captures and saves the settings, just
    // as with the window's own close button.
    close();
}

void Form1::ShowError(const QString& text, const QString& title)
{
    // The status line is set before the box opens, so the text stays in the window after the user
    // has dismissed the message.
    SetStatus(text);
    ShowMessageBox(this, text, title, MessageIcon::Error);
}

void Form1::SetStatus(const QString& text)
{
    LabelStatus->setText(text);
}

// --- the three paths ---------------------------------------------------------------------

void Form1::cmdBrowseFolder_Click()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Dossier du vocabulaire"), TextFolder->text());
    // An empty result means the dialog was cancelled, and the field keeps its text.
    if (chosen.isEmpty())
        return;
    TextFolder->setText(chosen);
    cmdOpenFolder_Click();
}

void Form1::cmdOpenFolder_Click()
{
    // Spaces around a typed or pasted path are dropped before it is checked.
    OpenFolder(TextFolder->text().trimmed());
}

bool Form1::OpenFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        ShowError(QStringLiteral("Indiquez le dossier du vocabulaire."), QStringLiteral("Dossier du vocabulaire"));
        return false;
    }
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // Checked before mkpath, so that a refused path does not leave a new folder behind.
    QString problem = FolderProblem(absolute);
    if (!problem.isEmpty()) {
        ShowError(problem, QStringLiteral("Dossier du vocabulaire"));
        return false;
    }
    // mkpath also succeeds when the folder is already there, so this one call serves both a new
    // and an existing vocabulary.
    if (!QDir().mkpath(absolute)) {
        ShowError(QStringLiteral("Le dossier '%1' n'a pas pu être créé.").arg(absolute),
                  QStringLiteral("Dossier du vocabulaire"));
        return false;
    }
    // The dictionary names the folder by its real path (a link may lead elsewhere).
    const QString real = QDir(absolute).canonicalPath();
    // The same check again on the resolved path: a link with an acceptable name may point to a
    // folder that is refused.
    problem = FolderProblem(real);
    if (!problem.isEmpty()) {
        ShowError(problem, QStringLiteral("Dossier du vocabulaire"));
        return false;
    }
    // folder_ changes only after all the checks, so a failed attempt leaves the vocabulary that
    // was open still in use. The field then shows the resolved path, which may differ from what
    // was typed.
    folder_ = real;
    TextFolder->setText(folder_);
    // Words and alike pairs belong to the folder that was open before, so they are emptied before
    // the new vocabulary is loaded.
    words_.clear();
    alike_.clear();
    LoadVocabulary();
    ShowStrictness();
    // Saved at once, so the folder is remembered even if the program does not reach a normal
    // close.
    SaveSettings();
    return true;
}

void Form1::cmdBrowseEngine_Click()
{
    Dialog.Filter = QStringLiteral("Programme (*)|*");
    // The dialog starts from the current engine; if it is cancelled, the field and the settings
    // stay as they were.
    Dialog.FileName = TextEngine->text();
    Dialog.DialogTitle = QStringLiteral("Programme principal (%1)").arg(EngineNamesText());
    if (!Dialog.ShowOpen(this))
        return;
    TextEngine->setText(Dialog.FileName);
    SaveSettings();
    // Each engine has its own references: the table, the dictionary and the
    // alike pairs follow the chosen one.
    RefreshTable();
    // Without an open folder there is no vocabulary to update, so only the comparison is run.
    if (folder_.isEmpty())
        CompareReferences();
    else
        AfterChange();
}

void Form1::cmdBrowsePanel_Click()
{
    // The engine's handler uses this same Dialog object, so filter, name and title are all set
    // again before it is shown.
    Dialog.Filter = QStringLiteral("Programme (*)|*");
    Dialog.FileName = TextPanel->text();
    Dialog.DialogTitle = QStringLiteral("Panneau de contrôle (Marlo)");
    if (!Dialog.ShowOpen(this))
        return;
    TextPanel->setText(Dialog.FileName);
    SaveSettings();
}

// The engine as typed, made absolute: it runs in folders of its own.
QString Form1::EnginePath() const
{
    const QString typed = TextEngine->text().trimmed();
    // An empty field stays empty, so that EngineProblem asks for a path instead of judging some
    // folder. A relative path is resolved against the assistant's current folder, not the engine's
    // working folder.
    return typed.isEmpty() ? QString() : QFileInfo(typed).absoluteFilePath();
}

// Shows the reason itself when the engine cannot be run, so a caller has nothing to report and can
// simply return on false. The path is checked afresh at each call, as the field may have been
// edited since.
bool Form1::EngineReady()
{
    const QString problem = EngineProblem(EnginePath());
    if (problem.isEmpty())
        return true;
    ShowError(problem, QStringLiteral("Programme principal"));
    return false;
}

} // namespace training_assistant
