/*
 * Keeps a table of content hashes by absolute path, loaded at construction and saved whole after a
 * change. Remember must follow each write of a file, or MayReplaceWithoutAsking finds a hash that
 * no longer matches and answers false. A file that cannot be hashed is never recorded.
 */
#include "training-assistant/WrittenFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace training_assistant {

namespace {

QString Key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

WrittenFiles::WrittenFiles(QString recordPath) : recordPath_(std::move(recordPath))
{
    Load();
}

QByteArray WrittenFiles::ContentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

bool WrittenFiles::MayReplaceWithoutAsking(const QString& path) const
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing; the second test sends it on to be
    // refused by isFile().
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile())
        return false;
    const auto known = hashes_.constFind(Key(path));
    // An unreadable file hashes to empty, which matches no entry, since Remember and Load both
    // skip empty hashes.
    return known != hashes_.constEnd() && *known == ContentHash(path);
}

void WrittenFiles::Remember(const QString& path)
{
    const QByteArray hash = ContentHash(path);
    if (hash.isEmpty())
        return;
    hashes_.insert(Key(path), hash);
    Save();
}

void WrittenFiles::Forget(const QString& path)
{
    if (hashes_.remove(Key(path)) > 0)
        Save();
}

// One line per file: the hash, a blank, the absolute path.
void WrittenFiles::Load()
{
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // The first blank ends the hash, so the path itself may contain blanks.
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        hashes_.insert(QFile::decodeName(line.mid(blank + 1)), line.left(blank));
    }
}

void WrittenFiles::Save() const
{
    QDir().mkpath(QFileInfo(recordPath_).absolutePath());
    // QSaveFile replaces the old record only on commit, so a failed save leaves it whole.
    QSaveFile file(recordPath_);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (auto it = hashes_.constBegin(); it != hashes_.constEnd(); ++it)
        file.write(it.value() + ' ' + QFile::encodeName(it.key()) + '\n');
    file.commit();
}

} // namespace training_assistant
