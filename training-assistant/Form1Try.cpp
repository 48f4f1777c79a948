// What the engine makes of the vocabulary: every pair of references compared
// with -c (the words that sound alike are flagged), a spoken word tried with
// -d against the dictionary, and the panel's config.ini for this vocabulary.
#include "training-assistant/Form1.h"

#include "contracts/EngineContract.h"

#include "training-assistant/EngineRun.h"
#include "desktop-common/InputTextFile.h"
#include "platform/gui/MessageBox.h"
#include "training-assistant/PanelConfig.h"
#include "panel/PanelFiles.h"
#include "desktop-common/TextConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>

namespace training_assistant {

namespace {

const QColor kAlikeColour(255, 214, 170);

QString DistanceText(double distance)
{
    return QString::number(distance, 'f', 5);
}

// The recognised word of a -d run: the first line of its result file, empty
// when nothing was recognised; nullopt when the engine wrote no result file.
std::optional<QString> RecognisedWord(const QString& resultPath)
{
    InputTextFile file(QFile::encodeName(resultPath).toStdString()); // no FIFO or device
    if (!file.is_open())
        return std::nullopt;
    std::string line;
    if (!AtEndOfText(file))
        ReadTextLine(file, line);
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

// Why nothing was recognised: the engine's own decision when it gives one
// (the nearest word and the threshold it missed), else the fixed threshold.
QString NothingRecognisedText(const std::optional<contracts::EngineDecision>& decision)
{
    if (!decision || decision->word.empty())
        return QStringLiteral("Aucun mot reconnu : aucune distance n'atteint le seuil de %1.")
            .arg(kRecognitionThreshold);
    return QStringLiteral("Aucun mot reconnu : le mot le plus proche, '%1' (%2), n'atteint pas son seuil de %3.")
        .arg(QString::fromStdString(decision->word), DistanceText(decision->distance),
             DistanceText(decision->threshold));
}

} // namespace

// The engine's -c distance of two feature files; distances already known
// for the same two contents are not asked again. NaN with `problem` set
// when the engine cannot compare them.
double Form1::ComparedDistance(const QString& first, const QString& second, QString* problem)
{
    const QByteArray key = QFile::encodeName(EnginePath()) + '\n' + WrittenFiles::ContentHash(first) + ':'
        + WrittenFiles::ContentHash(second);
    auto known = distances_.constFind(key);
    if (known != distances_.constEnd())
        return *known;
    const EngineRun run = RunEngine(EnginePath(), {first, second, QStringLiteral("-c")}, scratch_->path());
    const std::optional<double> distance = ComparisonDistance(run.output);
    if (!run.EndedNormally() || !distance) {
        *problem = run.problem + u'\n' + run.output.trimmed().section(u'\n', -2);
        return qQNaN();
    }
    return *distances_.insert(key, *distance);
}

// Every pair of words with a reference, compared by the engine and judged
// by the engine's own rule (its row in contracts/EngineProfiles.h): a
// threshold on the two references' distance, or a relative rule on the
// distances between all their takes.
void Form1::CompareReferences()
{
    alike_.clear();
    nearest_.clear();
    QList<int> referenced;
    for (int i = 0; i < words_.size(); ++i)
        if (HasReference(words_[i].word))
            referenced.append(i);
    QStringList names = WordNames();
    if (referenced.size() < 2) {
        ShowAlikePairs(names);
        ShowNearestWords();
        return;
    }
    if (!EngineProblem(EnginePath()).isEmpty()) {
        TxtAlike->setPlainText(QStringLiteral("Comparaison impossible : ") + EngineProblem(EnginePath()));
        ShowNearestWords();
        return;
    }
    QHash<int, QStringList> files;
    for (int i : referenced)
        files.insert(i, ReferenceFiles(words_[i].word));
    QList<WordPair> pairs;
    QList<TakeDistance> takes;
    for (qsizetype a = 0; a < referenced.size(); ++a) {
        for (qsizetype b = a; b < referenced.size(); ++b) {
            const int first = referenced[a];
            const int second = referenced[b];
            double closest = qInf();
            for (int i = 0; i < files[first].size(); ++i) {
                for (int j = first == second ? i + 1 : 0; j < files[second].size(); ++j) {
                    QString problem;
                    const double distance = ComparedDistance(files[first][i], files[second][j], &problem);
                    if (!problem.isEmpty()) {
                        TxtAlike->setPlainText(QStringLiteral("Comparaison impossible de '%1' et '%2' : %3")
                                                   .arg(words_[first].word, words_[second].word, problem));
                        nearest_.clear();
                        ShowNearestWords();
                        return;
                    }
                    takes.append({first, i, second, j, distance});
                    if (std::isnan(distance) || distance < closest)
                        closest = distance; // a NaN stays: the pair cannot be told apart
                }
            }
            if (first != second)
                pairs.append({first, second, closest});
        }
    }
    // The nearest word of each: the pair of its closest takes (a NaN pair
    // cannot be told apart, so it is the nearest).
    for (const WordPair& pair : pairs) {
        for (const auto& [self, other] : {std::pair(pair.first, pair.second), std::pair(pair.second, pair.first)}) {
            const auto known = nearest_.constFind(words_[self].word);
            if (known == nearest_.constEnd() || std::isnan(pair.distance) || pair.distance < known->distance)
                if (known == nearest_.constEnd() || !std::isnan(known->distance))
                    nearest_.insert(words_[self].word, {words_[other].word, pair.distance});
        }
    }
    ShowNearestWords();
    const contracts::EngineProfile& profile = Profile();
    alike_ = profile.similarRule == contracts::SimilarWordRule::RelativeRatio
        ? AlikePairsByRelativeRule(takes, profile.similarLimit)
        : AlikePairs(pairs, profile.similarLimit);
    ShowAlikePairs(names);
}

void Form1::ShowAlikePairs(const QStringList& names)
{
    QStringList lines;
    QList<bool> flagged(names.size(), false);
    for (const WordPair& pair : alike_) {
        lines.append(QStringLiteral("'%1' et '%2' (distance %3) : ces deux mots se ressemblent : choisissez un "
                                    "autre mot ou enregistrez-les à nouveau.")
                         .arg(names[pair.first], names[pair.second], DistanceText(pair.distance)));
        flagged[pair.first] = flagged[pair.second] = true;
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("Aucun mot n'en rappelle un autre."));
    TxtAlike->setPlainText(lines.join(u'\n'));
    for (int row = 0; row < GridWords->rowCount() && row < flagged.size(); ++row)
        for (int column = 0; column < GridWords->columnCount(); ++column)
            if (QTableWidgetItem* item = GridWords->item(row, column))
                item->setBackground(flagged[row] ? QBrush(kAlikeColour) : QBrush());
}

// The word just said, matched by the engine against the vocabulary's
// dictionary, in a folder of its own: no port is touched and the panel's
// result file is left alone.
void Form1::cmdTry_Click()
{
    triedWord_.clear();
    if (!hasTake_ || recording_) {
        ShowError(QStringLiteral("Enregistrez d'abord le mot à essayer."), QStringLiteral("Essai"));
        return;
    }
    if (!EngineReady())
        return;
    bool anyReference = false;
    for (const VocabularyWord& word : words_)
        anyReference = anyReference || HasReference(word.word);
    if (!anyReference) {
        ShowError(QStringLiteral("Aucun mot n'a encore de référence : enregistrez et gardez au moins un mot."),
                  QStringLiteral("Essai"));
        return;
    }
    // The dictionary lists the chosen engine's references.
    if (!SaveVocabularyFiles())
        return;
    QTemporaryDir run;
    const QString wav = run.filePath(QStringLiteral("essai.wav"));
    if (!run.isValid() || !SaveTake(wav))
        return;
    const EngineRun engine = RunEngine(EnginePath(), {wav, DictionaryPath(), QStringLiteral("-d")}, run.path());
    const std::optional<QString> word = RecognisedWord(run.filePath(QString::fromLatin1(contracts::kResultFileName)));
    QStringList lines = RecognitionLines(engine.output);
    if (!engine.finished || !word) {
        lines.append(QStringLiteral("Le moteur n'a pas pu faire l'essai. %1").arg(engine.problem));
        lines.append(engine.output.trimmed().section(u'\n', -2));
        TxtTry->setPlainText(lines.join(u'\n'));
        return;
    }
    if (word->isEmpty()) {
        lines.append(NothingRecognisedText(DecisionOf(engine.output)));
    } else {
        triedWord_ = *word;
        QString value = QStringLiteral("aucune valeur");
        for (const VocabularyWord& known : words_)
            if (known.word.compare(*word, Qt::CaseInsensitive) == 0) {
                const std::optional<int> byte = ByteOfValueText(known.valueText);
                value = QStringLiteral("la valeur %1 (octet %2)")
                            .arg(known.valueText, byte ? QString::number(*byte) : QStringLiteral("?"));
            }
        lines.append(QStringLiteral("Mot reconnu : '%1'. Marlo enverrait %2 sur le port.").arg(*word, value));
    }
    TxtTry->setPlainText(lines.join(u'\n'));
}

// The panel's folder: that of the Marlo program given, or the folder itself.
QString Form1::PanelFolder() const
{
    const QFileInfo panel(TextPanel->text().trimmed());
    if (panel.isDir())
        return panel.absoluteFilePath();
    return panel.absolutePath();
}

void Form1::cmdUsePanel_Click()
{
    const QString title = QStringLiteral("Utiliser dans le panneau");
    if (folder_.isEmpty()) {
        ShowError(QStringLiteral("Ouvrez d'abord un dossier de vocabulaire."), title);
        return;
    }
    if (!EngineReady())
        return;
    if (TextPanel->text().trimmed().isEmpty() || !QFileInfo::exists(TextPanel->text().trimmed())) {
        ShowError(QStringLiteral("Indiquez le programme du panneau de contrôle (Marlo)."), title);
        return;
    }
    bool anyReference = false;
    for (const VocabularyWord& word : words_)
        anyReference = anyReference || HasReference(word.word);
    if (!anyReference) {
        ShowError(QStringLiteral("Aucun mot n'a encore de référence : enregistrez et gardez au moins un mot."), title);
        return;
    }
    if (!SaveVocabularyFiles())
        return;
    // The panel checks that its result file exists before each recognition;
    // the engine rewrites it, the assistant only makes it when it is missing.
    if (!QFileInfo::exists(ResultPath()) && !WriteOwnFile(ResultPath(), QByteArray()))
        return;
    // The very file the panel reads: beside it, or in the user's folder when installed.
    const QString panelFolder = panel::PanelFilesFolders(PanelFolder()).configuration;
    QDir().mkpath(panelFolder);
    const QString configuration = panelFolder + "/" + kPanelConfigurationName;
    contracts::PanelConfiguration panel = ReadPanelConfigurationFile(configuration);
    SetAssistantLines(panel, {EnginePath(), DictionaryPath(), ResultPath(), VoiceCommandsPath()});
    // The panel's own first-start default holds nothing of the user's but the
    // lines the assistant keeps: it is replaced without asking.
    const bool panelDefault = IsPanelDefaultConfiguration(configuration, PanelFolder());
    const QByteArray text = PanelConfigurationBytes(panel);
    if (!(panelDefault ? WriteFile(configuration, text) : WriteOwnFile(configuration, text)))
        return;
    SetStatus(QStringLiteral("Le panneau est configuré (%1) : Marlo utilisera ce vocabulaire à son prochain "
                             "démarrage.")
                  .arg(configuration));
    const QString address = panel.address.empty()
        ? QString::fromLatin1(kDefaultPortAddress)
        : QString::fromLocal8Bit(panel.address.data(), static_cast<qsizetype>(panel.address.size()));
    QString replaced;
    if (panelDefault)
        replaced = panel.listening
            ? QStringLiteral("Elle remplace la configuration par défaut du panneau ; l'adresse du port (%1) et le "
                             "choix « Écoute continue » sont gardés. ")
                  .arg(address)
            : QStringLiteral("Elle remplace la configuration par défaut du panneau ; l'adresse du port (%1) est "
                             "gardée. ")
                  .arg(address);
    ShowMessageBox(this,
                   QStringLiteral("La configuration de Marlo a été écrite dans '%1'. %2Démarrez Marlo (ou "
                                  "redémarrez-le) pour utiliser ce vocabulaire.")
                       .arg(configuration, replaced),
                   title, MessageIcon::Information);
}

} // namespace training_assistant
