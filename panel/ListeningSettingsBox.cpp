/*
 * Edits the listening words and the arming window in a modal form backed by one settings file. The
 * constructor builds the fields and then fills them from the file, keeping what was read in
 * settings_. OK works on a copy of settings_, checks each word, takes the window's seconds and
 * writes the file; the box closes only once that write succeeds. Load problems, a refused word and
 * a failed write all show in the same label, each replacing the text before it.
 */
#include "panel/ListeningSettingsBox.h"

#include "listening/ListeningSettingsFile.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace panel {

namespace {

// Finds the arming window's key by comparing pointers to members, so neither its name nor its
// place in the list matters here.
const contracts::SettingKey& WindowKey()
{
    for (const contracts::SettingKey& key : contracts::ListeningSettingKeys())
        if (key.seconds == &contracts::ListeningSettings::armingWindowS)
            return key;
    return contracts::ListeningSettingKeys().front();
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

ListeningSettingsBox::ListeningSettingsBox(const QString& path, QWidget* parent) : QDialog(parent), path_(path)
{
    setWindowTitle(QStringLiteral("Écoute"));
    auto* form = new QFormLayout(this);
    txtArmingWord = new QLineEdit(this);
    txtArmingWindow = new QDoubleSpinBox(this);
    // The limits come from the key table and must be set before ShowSettings, because the spin box
    // clamps whatever value it is given to its current range.
    txtArmingWindow->setRange(WindowKey().minSeconds, WindowKey().maxSeconds);
    // The spin box rounds to this precision: a file value of 2.54 shows as 2.5, and OK then writes
    // 2.5 even if the user left the field alone.
    txtArmingWindow->setDecimals(1);
    txtArmingWindow->setSuffix(QStringLiteral(" s"));
    txtStopWord = new QLineEdit(this);
    txtSleepWord = new QLineEdit(this);
    txtWakeWord = new QLineEdit(this);
    // One word each: no blank, no '=' (the file's rule).
    for (QLineEdit* word : {txtArmingWord, txtStopWord, txtSleepWord, txtWakeWord})
        word->setPlaceholderText(QStringLiteral("aucun"));
    form->addRow(QStringLiteral("Mot d'armement :"), txtArmingWord);
    form->addRow(QStringLiteral("Durée d'armement :"), txtArmingWindow);
    form->addRow(QStringLiteral("Mot d'arrêt :"), txtStopWord);
    form->addRow(QStringLiteral("Mot de mise en sommeil :"), txtSleepWord);
    form->addRow(QStringLiteral("Mot de réveil :"), txtWakeWord);
    lblProblem = new QLabel(this);
    lblProblem->setWordWrap(true);
    form->addRow(lblProblem);
    cmdButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cmdButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    form->addRow(cmdButtons);
    // OK goes through the checks and the save instead of straight to accept(), so a refusal leaves
    // the box open with the typed text intact.
    connect(cmdButtons, &QDialogButtonBox::accepted, this, [this] { cmdOk_Click(); });
    connect(cmdButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ShowSettings();
}

void ListeningSettingsBox::ShowSettings()
{
    std::vector<std::string> problems;
    settings_ = listening::LoadListeningSettings(path_, problems);
    txtArmingWord->setText(Text(settings_.armingWord));
    txtArmingWindow->setValue(settings_.armingWindowS);
    txtStopWord->setText(Text(settings_.stopWord));
    txtSleepWord->setText(Text(settings_.sleepWord));
    txtWakeWord->setText(Text(settings_.wakeWord));
    QStringList lines;
    for (const std::string& problem : problems)
        lines << Text(problem);
    lblProblem->setText(lines.join(u'\n'));
}

void ListeningSettingsBox::cmdOk_Click()
{
    // Starting from what was read carries over whatever the fields do not show; an early return
    // drops this copy and leaves settings_ as it was.
    contracts::ListeningSettings settings = settings_;
    const std::pair<QLineEdit*, std::string*> words[] = {{txtArmingWord, &settings.armingWord},
                                                         {txtStopWord, &settings.stopWord},
                                                         {txtSleepWord, &settings.sleepWord},
                                                         {txtWakeWord, &settings.wakeWord}};
    for (const auto& [box, word] : words) {
        const std::string text = box->text().trimmed().toStdString();
        // The first key's rule serves for all four words, and the first word refused stops the
        // loop before anything is written.
        if (!contracts::SettingValueError(contracts::ListeningSettingKeys().front(), text).empty()) {
            lblProblem->setText(QStringLiteral("Un seul mot, sans espace ni '=' : « ") + box->text()
                                + QStringLiteral(" »."));
            box->setFocus();
            return;
        }
        *word = text;
    }
    settings.armingWindowS = txtArmingWindow->value();
    std::string error;
    if (!listening::SaveListeningSettings(path_, settings, error)) {
        lblProblem->setText(QStringLiteral("Impossible d'écrire ") + path_ + QStringLiteral(" : ") + Text(error));
        return;
    }
    accept();
}

} // namespace panel
