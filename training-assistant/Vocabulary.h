// The vocabulary's words and the two files the panel and the engine read:
// the voice-command file (word, one blank, value, CR LF; its lines as
// contracts/VoiceCommandFile.h writes and splits them) and the dictionary
// (the reference feature files' absolute paths, one per line).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <istream>
#include <optional>

namespace training_assistant {

struct VocabularyWord {
    QString word;
    QString valueText; // as the user typed it: decimal or &H hexadecimal
};

// The longest word taken: the file names WORD.wav and WORD.mfc stay short.
inline constexpr int kLongestWord = 40;
// The longest dictionary entry the engine reads whole.
inline constexpr int kLongestEntry = 255;

// Why `word` cannot name a reference, in French; empty when it can. The word
// becomes a file name and the engine's recognised word (the file's base name
// up to its first dot), so it holds letters, digits, '-' and '_' only, and no
// two words may differ by letter case alone, as the panel's lookup ignores it.
// `others` are the vocabulary's other words.
QString WordProblem(const QString& word, const QStringList& others);

// The byte a value text sends to the port, read as the panel reads it
// (ParseLeadingNumber, then RoundHalfEven to 32 bits). Only a whole number in
// decimal or &H hexadecimal from 0 to 255 is taken: the panel would send the
// low byte of anything larger, which is never what the user meant.
std::optional<int> ByteOfValueText(const QString& valueText);

// The order in which the words go into the voice-command file. The panel takes
// the first line whose first N characters are the recognised word of N
// characters, so a longer word beginning with a shorter one ("avancer" and
// "avance") must come after it; otherwise the table's order is kept.
QList<int> VoiceCommandOrder(const QStringList& words);

// The voice-command file: every word, one blank, its value text, CR LF.
QByteArray VoiceCommandFileText(const QList<VocabularyWord>& words);

// The dictionary: one absolute path per line, CR LF.
QByteArray DictionaryText(const QStringList& featurePaths);

struct VoiceCommandFileContent {
    QList<VocabularyWord> words;
    QStringList refusedLines; // lines whose word cannot name a reference, with the reason
};

// The words of an existing voice-command file: the word runs to the first
// blank (or tab), the value text is what follows that one separator.
VoiceCommandFileContent ReadVoiceCommandFile(std::istream& file);

// The folder's own problem for a dictionary, in French; empty when none. The
// engine splits the dictionary at whitespace and keeps entries of at most 255
// characters, so the folder's absolute path may hold no blank and must leave
// room for "/" + a word of kLongestWord letters + ".mfc" (a word whose
// letters take several bytes each is checked on its own when added).
// A folder that is there must be the user's own and writable by nobody
// else: another user who could write there could change the dictionary and
// the voice commands the panel obeys, or plant a link under a file's name
// that the assistant would write through.
QString FolderProblem(const QString& absoluteFolder);

} // namespace training_assistant
