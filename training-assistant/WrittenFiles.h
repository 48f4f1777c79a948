// The record of the files the assistant wrote, by their content: a file may be
// replaced without asking only when it is missing or still holds exactly what
// the assistant last wrote there. Anything else (a file of the user's, one the
// panel wrote, one edited since) is replaced only after asking.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace training_assistant {

class WrittenFiles {
public:
    // The record is kept in the text file `recordPath` (its folder is made
    // when needed).
    explicit WrittenFiles(QString recordPath);

    // True when `path` is missing, or holds what the assistant last wrote.
    bool MayReplaceWithoutAsking(const QString& path) const;
    // Takes the file's present content as the assistant's own.
    void Remember(const QString& path);
    void Forget(const QString& path);

    static QByteArray ContentHash(const QString& path);

private:
    void Load();
    void Save() const;

    QString recordPath_;
    QHash<QString, QByteArray> hashes_; // absolute path -> SHA-256 in hexadecimal
};

} // namespace training_assistant
