// The table of words and bytes, and the files the vocabulary is made of: the
// references WORD.wav and WORD.mfc, the voice-command file and the dictionary,
// rewritten after every change. A file the assistant did not write is
// replaced or removed only after asking.
#include "training-assistant/Form1.h"

#include "contracts/EngineContract.h"
#include "desktop-common/InputTextFile.h"

#include "platform/gui/MessageBox.h"
#include "training-assistant/Question.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTableWidget>

#include <cstdio>
#include <fstream>

namespace training_assistant {

namespace {

const char* const kDictionaryName = "dictionnaire.txt";
const char* const kVoiceCommandsName = "commandes.txt";
const char* const kResultName = contracts::kResultFileName;

// These are the table's own column numbers, so their order here is the order on screen.
// RefreshTable fills a cell for each of them.
enum Column { kWordColumn, kValueColumn, kByteColumn, kReferenceColumn, kNearestColumn };

// The item has no owner yet: setItem hands it to the table, which deletes the item it replaces.
// RefreshTable can therefore lay new cells over old ones without freeing anything.
QTableWidgetItem* Cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

// The byte is shown in decimal whatever way the value was typed, so &H41 appears as 65. A text
// that gives no byte shows as "?", which keeps the row visible and editable.
QString ByteText(const QString& valueText)
{
    const std::optional<int> byte = ByteOfValueText(valueText);
    return byte ? QString::number(*byte) : QStringLiteral("?");
}

} // namespace

// Takes a bare word or a take's stem alike: OUI with wav gives OUI.wav in the folder, OUI.2 gives
// OUI.2.wav. It only joins the text and does not look at the disk.
QString Form1::ReferencePath(const QString& word, const char* extension) const
{
    return folder_ + "/" + word + "." + extension;
}

const contracts::EngineProfile& Form1::Profile() const
{
    // The file is checked on each call, before the cache is consulted, so an engine that
    // disappears falls back at once even if its path is already known.
    const QString engine = EnginePath();
    if (engine.isEmpty() || !QFileInfo(engine).isFile())
        return contracts::kFallbackEngine;
    // EngineProfileOf runs once for each engine path, because RefreshTable asks for the profile
    // several times a row. The cache keeps pointers, so the profiles it returns must outlive the
    // form.
    auto known = profiles_.constFind(engine);
    if (known == profiles_.constEnd())
        known = profiles_.insert(engine, &EngineProfileOf(engine));
    return **known;
}

namespace {

// The contract names files in bytes of the local encoding, hence the conversion there and back.
QString TakeStem(const contracts::EngineProfile& profile, const QString& word, int take)
{
    return QString::fromLocal8Bit(contracts::ReferenceStem(profile, word.toLocal8Bit().toStdString(), take));
}

} // namespace

// Every file stem the assistant may have written for a word, for any
// engine: WORD (WORD.wav, WORD.EXT) and the takes WORD.1 .. WORD.N.
QStringList Form1::FileStems(const QString& word) const
{
    QStringList stems {word};
    // The limit is that of the engine with the most takes, not of the chosen one, so removing or
    // renaming a word also reaches takes recorded for another engine. The order is fixed:
    // RenameReference pairs the stems of two words by index.
    for (int take = 1; take <= contracts::MostTakesOfAnyEngine(); ++take)
        stems.append(word + u'.' + QString::number(take));
    return stems;
}

// Unlike FileStems, this looks only for the chosen engine's takes and keeps those that exist as
// files, in take order. Gaps are skipped: with takes 1 and 3 on disk it returns two paths.
QStringList Form1::ReferenceFiles(const QString& word) const
{
    const contracts::EngineProfile& profile = Profile();
    QStringList files;
    for (int take = 1; take <= profile.takes; ++take) {
        const QString path = ReferencePath(TakeStem(profile, word, take), profile.referenceExtension);
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

// The take a new reference of an engine of several takes goes to: the first
// free one, else the oldest, so the last takes are kept.
QString Form1::NextTakeStem(const QString& word) const
{
    const contracts::EngineProfile& profile = Profile();
    QString oldest;
    QDateTime oldestTime;
    for (int take = 1; take <= profile.takes; ++take) {
        const QString stem = TakeStem(profile, word, take);
        const QFileInfo info(ReferencePath(stem, profile.referenceExtension));
        if (!info.isFile())
            return stem;
        // With three takes and files for 1 and 3, the loop has already returned take 2. Only when
        // all are present does the oldest count, and on equal times the lower number stays, since
        // the comparison is strict.
        if (oldest.isEmpty() || info.lastModified() < oldestTime) {
            oldest = stem;
            oldestTime = info.lastModified();
        }
    }
    return oldest;
}

// Each row's nearest other word by the last comparisons, with its distance.
void Form1::ShowNearestWords()
{
    // Both limits are needed because the table and words_ can differ in length until RefreshTable
    // has run.
    for (int row = 0; row < GridWords->rowCount() && row < words_.size(); ++row) {
        const auto nearest = nearest_.constFind(words_[row].word);
        // A word without an entry gets an empty text, which also clears what an earlier comparison
        // left there. Distances keep five decimals, so 0.5 reads "0.50000".
        const QString text = nearest == nearest_.constEnd()
            ? QString()
            : QStringLiteral("%1 (%2)").arg(nearest->word, QString::number(nearest->distance, 'f', 5));
        if (QTableWidgetItem* item = GridWords->item(row, kNearestColumn))
            item->setText(text);
    }
}

// One take is enough here, even for an engine of several takes whose row still asks for another.
bool Form1::HasReference(const QString& word) const
{
    return !ReferenceFiles(word).isEmpty();
}

QString Form1::DictionaryPath() const
{
    return folder_ + "/" + kDictionaryName;
}

QString Form1::VoiceCommandsPath() const
{
    return folder_ + "/" + kVoiceCommandsName;
}

QString Form1::ResultPath() const
{
    return folder_ + "/" + kResultName;
}

int Form1::SelectedWord() const
{
    const QList<QTableWidgetSelectionRange> ranges = GridWords->selectedRanges();
    if (ranges.isEmpty())
        return -1;
    const int row = ranges.front().topRow();
    // Right after a removal the table can still have a row more than words_. A selection on that
    // row counts as none, so callers may index words_ with any result that is not -1.
    return row < words_.size() ? row : -1;
}

// A row outside the table, such as -1, leaves nothing selected. The handler is called directly so
// that the fields and buttons follow even if the table reports no change.
void Form1::SelectWord(int row)
{
    GridWords->clearSelection();
    if (row >= 0 && row < GridWords->rowCount())
        GridWords->selectRow(row);
    GridWords_SelectionChanged();
}

void Form1::GridWords_SelectionChanged()
{
    const int row = SelectedWord();
    if (row >= 0) {
        TextWord->setText(words_[row].word);
        TextValue->setText(words_[row].valueText);
        LabelWord->setText(QStringLiteral("Mot choisi : '%1'").arg(words_[row].word));
    } else {
        // The two text fields keep their content when nothing is selected, so a word being typed
        // is not lost.
        LabelWord->setText(QStringLiteral("Choisissez un mot dans la liste."));
    }
    UpdateRecordingButtons();
}

// The words of the folder's voice-command file, if it has one.
void Form1::LoadVocabulary()
{
    InputTextFile file(QFile::encodeName(VoiceCommandsPath()).toStdString()); // no FIFO or device
    // When the file cannot be opened, words_ stays as it was: this method does not empty it.
    if (file.is_open()) {
        const VoiceCommandFileContent content = ReadVoiceCommandFile(file);
        words_ = content.words;
        // Refused lines are not kept in the form. The next save writes the file from words_ alone,
        // so they are shown now.
        if (!content.refusedLines.isEmpty())
            ShowMessageBox(this,
                           QStringLiteral("Ces lignes du fichier de commandes ont été ignorées :\n")
                               + content.refusedLines.join(u'\n'),
                           QStringLiteral("Fichier de commandes"), MessageIcon::Exclamation);
    }
    // The table must have its rows before SelectWord checks the row number against them. Loading
    // writes nothing back to the folder.
    RefreshTable();
    SelectWord(words_.isEmpty() ? -1 : 0);
    CompareReferences();
}

void Form1::RefreshTable()
{
    // The selection is kept by row number, not by word. Callers that add or remove a word
    // therefore call SelectWord afterwards.
    const int selected = SelectedWord();
    GridWords->setRowCount(static_cast<int>(words_.size()));
    for (int row = 0; row < words_.size(); ++row) {
        const VocabularyWord& word = words_[row];
        GridWords->setItem(row, kWordColumn, Cell(word.word));
        GridWords->setItem(row, kValueColumn, Cell(word.valueText));
        GridWords->setItem(row, kByteColumn, Cell(ByteText(word.valueText)));
        const qsizetype takes = ReferenceFiles(word.word).size();
        QString state = takes > 0 ? QStringLiteral("prête") : QStringLiteral("à enregistrer");
        // For an engine of several takes, one take reads "1 prise : encore une" and two read
        // "prête (2 prises)". With a single-take engine the plain text above stands.
        if (Profile().takes > 1 && takes > 0)
            state =
                takes == 1 ? QStringLiteral("1 prise : encore une") : QStringLiteral("prête (%1 prises)").arg(takes);
        GridWords->setItem(row, kReferenceColumn, Cell(state));
        GridWords->setItem(row, kNearestColumn, Cell(QString()));
    }
    // Must follow the loop, as it writes only into cells that exist and the loop has just emptied
    // that column.
    ShowNearestWords();
    // The first columns as narrow as their texts: the nearest word takes the rest.
    for (int column : {kWordColumn, kValueColumn, kByteColumn, kReferenceColumn})
        GridWords->resizeColumnToContents(column);
    if (selected >= 0 && selected < words_.size())
        GridWords->selectRow(selected);
}

// The row given is left out so that a word being renamed is not compared with its own old name. An
// index that no row has gives all the names.
QStringList Form1::WordNames(int leaving) const
{
    QStringList names;
    for (int i = 0; i < words_.size(); ++i)
        if (i != leaving)
            names.append(words_[i].word);
    return names;
}

// A word whose letters take several bytes each may still make a dictionary
// entry longer than the engine reads.
QString Form1::EntryProblem(const QString& word) const
{
    // Every engine is tried, not only the chosen one, so that a word accepted now still fits after
    // a change of engine. The last take stands for the others, its number having at least as many
    // digits. The folder counts in the length, so the same word may pass in one folder and fail in
    // a deeper one.
    for (const contracts::EngineProfile& profile : contracts::kEngineProfiles) {
        const QString longest = ReferencePath(TakeStem(profile, word, profile.takes), profile.referenceExtension);
        if (longest.toLocal8Bit().size() > kLongestEntry)
            return QStringLiteral("Le chemin de la référence de '%1' serait trop long pour le dictionnaire.").arg(word);
    }
    return {};
}

// --- the four edits ---------------------------------------------------------------------

void Form1::cmdAdd_Click()
{
    if (folder_.isEmpty()) {
        ShowError(QStringLiteral("Ouvrez d'abord un dossier de vocabulaire."), QStringLiteral("Ajouter un mot"));
        return;
    }
    const QString word = TextWord->text().trimmed();
    QString problem = WordProblem(word, WordNames());
    if (problem.isEmpty())
        problem = EntryProblem(word);
    if (problem.isEmpty() && !ByteOfValueText(TextValue->text()))
        problem = QStringLiteral("La valeur '%1' n'est pas un octet : tapez un nombre de 0 à 255 ou de &H00 à &HFF.")
                      .arg(TextValue->text());
    if (!problem.isEmpty()) {
        ShowError(problem, QStringLiteral("Ajouter un mot"));
        return;
    }
    // The list changes in memory first and the files follow in AfterChange. If the user refuses
    // the replacement there, the word stays in the table.
    words_.append({word, TextValue->text().trimmed()});
    RefreshTable();
    SelectWord(static_cast<int>(words_.size()) - 1);
    AfterChange();
}

void Form1::cmdRename_Click()
{
    const int row = SelectedWord();
    if (row < 0) {
        ShowError(QStringLiteral("Choisissez le mot à renommer."), QStringLiteral("Renommer un mot"));
        return;
    }
    const QString from = words_[row].word;
    const QString to = TextWord->text().trimmed();
    // An unchanged name ends here without a message, and no file is rewritten.
    if (to == from)
        return;
    QString problem = WordProblem(to, WordNames(row));
    if (problem.isEmpty())
        problem = EntryProblem(to);
    if (!problem.isEmpty()) {
        ShowError(problem, QStringLiteral("Renommer un mot"));
        return;
    }
    // The files move before the list changes, so a refusal leaves the word under its old name.
    if (!RenameReference(from, to))
        return;
    words_[row].word = to;
    RefreshTable();
    SelectWord(row);
    AfterChange();
}

void Form1::cmdSetValue_Click()
{
    const int row = SelectedWord();
    if (row < 0) {
        ShowError(QStringLiteral("Choisissez le mot dont la valeur change."), QStringLiteral("Changer la valeur"));
        return;
    }
    const QString value = TextValue->text().trimmed();
    if (!ByteOfValueText(value)) {
        ShowError(QStringLiteral("La valeur '%1' n'est pas un octet : tapez un nombre de 0 à 255 ou de &H00 à &HFF.")
                      .arg(value),
                  QStringLiteral("Changer la valeur"));
        return;
    }
    // The text is stored as typed, not as a number, so &H41 is written back as &H41. No reference
    // depends on the value, so no recording is touched.
    words_[row].valueText = value;
    RefreshTable();
    AfterChange();
}

void Form1::cmdRemove_Click()
{
    const int row = SelectedWord();
    if (row < 0) {
        ShowError(QStringLiteral("Choisissez le mot à supprimer."), QStringLiteral("Supprimer un mot"));
        return;
    }
    const QString word = words_[row].word;
    if (!AskYesNo(this, QStringLiteral("Supprimer le mot '%1' et ses enregistrements ?").arg(word),
                  QStringLiteral("Supprimer un mot")))
        return;
    // All stems and extensions are tried, since RemoveOwnFile counts a missing file as done. The
    // word leaves the list only after this loop, so a refusal keeps it listed.
    for (const QString& stem : FileStems(word))
        for (const char* extension : {"mfc", "ref", "wav"})
            if (!RemoveOwnFile(ReferencePath(stem, extension)))
                return;
    words_.removeAt(row);
    RefreshTable();
    // Selects the word that moved up into the removed row, or the last one. Removing row 4 of five
    // words gives min(4, 3) = 3; removing the only word gives -1, which clears the selection.
    SelectWord(std::min(row, static_cast<int>(words_.size()) - 1));
    AfterChange();
}

// Each edit ends here, once words_ and the table agree. The comparison is skipped when either file
// was refused or could not be written.
void Form1::AfterChange()
{
    if (SaveVocabularyFiles())
        CompareReferences();
}

// --- the files ------------------------------------------------------------------------------

// The voice-command file lists every word; the dictionary only the words that
// have a reference, since the engine stops at an entry it cannot open.
bool Form1::SaveVocabularyFiles()
{
    QStringList features;
    for (const VocabularyWord& word : words_)
        features.append(ReferenceFiles(word.word));
    // Each result goes into its own variable so that both writes are attempted. Joining the calls
    // with && would leave the dictionary old whenever the command file is refused.
    const bool commandsWritten = WriteOwnFile(VoiceCommandsPath(), VoiceCommandFileText(words_));
    const bool dictionaryWritten = WriteOwnFile(DictionaryPath(), DictionaryText(features));
    return commandsWritten && dictionaryWritten;
}

bool Form1::MayReplace(const QString& path)
{
    if (written_.MayReplaceWithoutAsking(path))
        return true;
    // A directory or other non-file is refused without a question, since the answer could not be
    // carried out by writing a file.
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("'%1' existe déjà et n'est pas un fichier : il n'est pas remplacé.").arg(path),
                  QStringLiteral("Fichier existant"));
        return false;
    }
    if (AskYesNo(this,
                 QStringLiteral("Le fichier '%1' n'a pas été écrit par l'assistant, ou a été modifié depuis. "
                                "Le remplacer ?")
                     .arg(path),
                 QStringLiteral("Fichier existant")))
        return true;
    // A refusal is the user's own choice, so it goes to the status line and not to an error box.
    // Callers see false, as for a failed write.
    SetStatus(QStringLiteral("Le fichier '%1' n'a pas été remplacé.").arg(path));
    return false;
}

bool Form1::WriteOwnFile(const QString& path, const QByteArray& content)
{
    return MayReplace(path) && WriteFile(path, content);
}

bool Form1::WriteFile(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file and commit puts it in place, so a failure at any step
    // leaves the old content whole. This method does not ask: the caller must have gone through
    // MayReplace.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        ShowError(QStringLiteral("Impossible d'écrire le fichier '%1' : %2").arg(path, file.errorString()),
                  QStringLiteral("Erreur d'écriture"));
        return false;
    }
    // Recorded only after commit, when the finished file is the one at that path.
    written_.Remember(path);
    return true;
}

// Moves a finished file into place; the old one goes only when the new one is there.
bool Form1::PlaceOwnFile(const QString& from, const QString& to)
{
    // QFile::rename refuses an existing target, while the POSIX rename replaces it in one step.
    // Both paths must be on the same file system. No question is asked here either.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        ShowError(QStringLiteral("Impossible de placer le fichier '%1'.").arg(to), QStringLiteral("Erreur d'écriture"));
        return false;
    }
    written_.Remember(to);
    return true;
}

bool Form1::RemoveOwnFile(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone, so isSymLink is needed to
    // remove such a link too.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!written_.MayReplaceWithoutAsking(path)
        && !AskYesNo(this,
                     QStringLiteral("Le fichier '%1' n'a pas été écrit par l'assistant. Le supprimer ?").arg(path),
                     QStringLiteral("Fichier existant")))
        return false;
    if (!QFile::remove(path)) {
        ShowError(QStringLiteral("Impossible de supprimer le fichier '%1'.").arg(path),
                  QStringLiteral("Erreur de suppression"));
        return false;
    }
    // Without this, a file that someone else later puts at the same path could pass for the
    // assistant's own.
    written_.Forget(path);
    return true;
}

// The word's reference files (recordings, feature files and takes of either
// engine) take its new name; nothing moves unless all can.
bool Form1::RenameReference(const QString& from, const QString& to)
{
    const char* const extensions[] = {"wav", "mfc", "ref"};
    const QStringList sources = FileStems(from);
    const QStringList targets = FileStems(to);
    // First pass: each target that a source would overwrite is cleared with the user, and one
    // refusal returns before anything has moved. Both lists carry the same suffixes in the same
    // order, so index i pairs OUI.2 with NON.2.
    for (qsizetype i = 0; i < sources.size(); ++i)
        for (const char* extension : extensions)
            if (QFileInfo::exists(ReferencePath(sources[i], extension))
                && !MayReplace(ReferencePath(targets[i], extension)))
                return false;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        for (const char* extension : extensions) {
            const QString source = ReferencePath(sources[i], extension);
            const QString target = ReferencePath(targets[i], extension);
            if (!QFileInfo::exists(source))
                continue;
            // Must be read before the move, as the record concerns the file at the old path. A
            // file the user brought is not recorded as the assistant's under its new name.
            const bool ours = written_.MayReplaceWithoutAsking(source);
            if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
                ShowError(QStringLiteral("Impossible de renommer '%1'.").arg(source),
                          QStringLiteral("Renommer un mot"));
                return false;
            }
            written_.Forget(source);
            if (ours)
                written_.Remember(target);
        }
    }
    return true;
}

} // namespace training_assistant
