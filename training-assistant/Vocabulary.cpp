/*
 * Checks vocabulary words, values and folders, and converts between word lists and the bytes of
 * the voice-command file and the dictionary. Text is QString inside and local 8-bit bytes at the
 * file boundary. Writing puts the words through VoiceCommandOrder first; reading puts each line's
 * word through WordProblem, with the words accepted so far as the others. The functions share no
 * state, and a problem comes back as French text, empty when there is none.
 */
#include "training-assistant/Vocabulary.h"

#include "desktop-common/TextConventions.h"
#include "contracts/VoiceCommandFile.h"

#include <QRegularExpression>

#include <algorithm>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace training_assistant {

namespace {

// Letters are Unicode's, so 'é' passes; a dot, slash or blank does not. The test sees one UTF-16
// unit at a time, so a character stored as a surrogate pair is refused.
bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

// The result may be longer than the text: in a UTF-8 locale 'é' takes two bytes.
QByteArray FileBytes(const QString& text)
{
    return text.toLocal8Bit();
}

QString FromFileBytes(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString WordProblem(const QString& word, const QStringList& others)
{
    if (word.isEmpty())
        return QStringLiteral("Le mot est vide.");
    if (word.size() > kLongestWord)
        return QStringLiteral("Le mot '%1' est trop long (%2 caractères au plus).").arg(word).arg(kLongestWord);
    for (QChar c : word) {
        if (!IsWordCharacter(c))
            return QStringLiteral("Le mot '%1' ne peut contenir que des lettres, des chiffres, '-' et '_'.").arg(word);
    }
    for (const QString& other : others) {
        // `others` must not hold the word being checked, or it would clash with itself. The
        // message quotes the spelling already there.
        if (other.toUpper() == word.toUpper())
            return QStringLiteral("Le mot '%1' existe déjà dans le vocabulaire.").arg(other);
    }
    return {};
}

std::optional<int> ByteOfValueText(const QString& valueText)
{
    // The whole text must match, because a leading-number reading alone would take "12abc" as 12.
    // Blanks around the number and a plus sign pass; a minus sign or a decimal point does not.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*(\\+?[0-9]+|&[Hh][0-9A-Fa-f]+)\\s*$"));
    if (!wholeNumber.match(valueText).hasMatch())
        return std::nullopt;
    // The value the panel would write for it.
    const std::optional<int32_t> value = contracts::VoiceCommandValue(FileBytes(valueText).toStdString());
    // The pattern limits the shape, not the size: "256" and "&H100" get this far and stop here,
    // while "&HFF" gives 255.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return *value;
}

// Returns indexes into `words`, each exactly once. For "avancer", "stop", "avance" the result is
// 2, 0, 1: "avance" is pulled ahead of "avancer", and "stop" keeps its place after them.
QList<int> VoiceCommandOrder(const QStringList& words)
{
    QList<int> order;
    QList<bool> placed(words.size(), false);
    for (int i = 0; i < words.size(); ++i) {
        // Every shorter word that begins this one goes first, shortest first
        // (a word beginning a word that begins this one begins this one too).
        QList<int> beginnings;
        for (int j = 0; j < words.size(); ++j) {
            // Strictly shorter, so words equal but for case do not pull each other forward.
            if (!placed[j] && j != i && words[j].size() < words[i].size()
                && words[i].startsWith(words[j], Qt::CaseInsensitive))
                beginnings.append(j);
        }
        std::stable_sort(beginnings.begin(), beginnings.end(),
                         [&words](int a, int b) { return words[a].size() < words[b].size(); });
        for (int j : beginnings) {
            placed[j] = true;
            order.append(j);
        }
        if (!placed[i]) {
            placed[i] = true;
            order.append(i);
        }
    }
    return order;
}

QByteArray VoiceCommandFileText(const QList<VocabularyWord>& words)
{
    QStringList names;
    for (const VocabularyWord& word : words)
        names.append(word.word);
    QByteArray text;
    // The value is trimmed because ByteOfValueText accepts blanks around the number, while a
    // reader takes all that follows the one separator as the value.
    for (int i : VoiceCommandOrder(names))
        text += QByteArray::fromStdString(contracts::VoiceCommandLine(
            FileBytes(words[i].word).toStdString(), FileBytes(words[i].valueText.trimmed()).toStdString()));
    return text;
}

QByteArray DictionaryText(const QStringList& featurePaths)
{
    QByteArray text;
    for (const QString& path : featurePaths)
        text += FileBytes(path) + "\r\n";
    return text;
}

VoiceCommandFileContent ReadVoiceCommandFile(std::istream& file)
{
    VoiceCommandFileContent content;
    // Accepted words only: of two duplicates the first is kept, and a refused word does not block
    // a later one.
    QStringList seen;
    std::string line;
    while (!AtEndOfText(file)) {
        if (!ReadTextLine(file, line)) {
            // The rest of the file cannot be read past such a line.
            content.refusedLines.append(
                QStringLiteral("(ligne de plus de %1 octets) : la ligne est trop longue, la suite du fichier "
                               "n'est pas lue.")
                    .arg(kMaxTextLineLength));
            break;
        }
        const QString text = FromFileBytes(line);
        if (text.trimmed().isEmpty())
            continue;
        const contracts::VoiceCommandEntry entry = contracts::SplitVoiceCommandLine(line);
        const QString word = FromFileBytes(entry.word);
        const QString value = FromFileBytes(entry.valueText);
        const QString problem = WordProblem(word, seen);
        if (!problem.isEmpty()) {
            content.refusedLines.append(text + QStringLiteral(" : ") + problem);
            continue;
        }
        seen.append(word);
        // The value text is not checked here, so one that ByteOfValueText refuses is still
        // returned.
        content.words.append({word, value});
    }
    return content;
}

QString FolderProblem(const QString& absoluteFolder)
{
    if (absoluteFolder.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QStringLiteral("Le chemin du dossier '%1' contient un espace : le moteur lit le dictionnaire "
                              "mot par mot, choisissez un dossier sans espace.")
            .arg(absoluteFolder);
    // Counted in bytes: a folder of 210 gives 210 + 1 + 40 + 4 = 255 and passes, 211 does not.
    const qsizetype longestEntry = FileBytes(absoluteFolder).size() + 1 + kLongestWord + 4;
    if (longestEntry > kLongestEntry)
        return QStringLiteral("Le chemin du dossier '%1' est trop long pour le dictionnaire du moteur.")
            .arg(absoluteFolder);
    struct stat info { };
    // A folder that does not exist yet passes. stat follows links, so the target's owner and mode
    // count; 022 is the write bits of group and others, so 0755 passes and 0775 does not.
    if (stat(FileBytes(absoluteFolder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_uid != geteuid() || (info.st_mode & 022) != 0))
        return QStringLiteral("Le dossier '%1' n'est pas à vous seul : un autre utilisateur pourrait y changer le "
                              "dictionnaire et les commandes du robot. Choisissez un dossier où vous seul pouvez "
                              "écrire.")
            .arg(absoluteFolder);
    return {};
}

} // namespace training_assistant
