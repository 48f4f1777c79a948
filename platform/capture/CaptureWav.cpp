#include "platform/capture/CaptureWav.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

namespace capture {

namespace {

bool WriteHeaderAndData(QIODevice& file, QByteArrayView data)
{
    const auto header = contracts::CanonicalWavHeader(static_cast<std::uint32_t>(data.size()));
    const auto headerBytes = static_cast<qint64>(header.size());
    return file.write(reinterpret_cast<const char*>(header.data()), headerBytes) == headerBytes
        && file.write(data.data(), data.size()) == data.size();
}

bool SaveFlushed(const QString& path, QByteArrayView data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && WriteHeaderAndData(file, data) && file.commit();
}

// A new file beside the target, renamed over it once complete (rename replaces
// a link in the target's place instead of writing through it).
bool SaveTransient(const QString& path, QByteArrayView data)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || !WriteHeaderAndData(file, data) || !file.flush())
        return false;
    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(path);
    file.close();
    if (std::rename(from.constData(), to.constData()) != 0)
        return false; // the temporary file is removed with `file`
    file.setAutoRemove(false);
    return true;
}

} // namespace

bool SaveCanonicalWav(const QString& path, QByteArrayView samples, WavKeeping keeping)
{
    const qsizetype wholeFrames = samples.size() - samples.size() % kCaptureBlockAlign;
    // The RIFF size field has to hold the whole file's length.
    if (wholeFrames > static_cast<qsizetype>(UINT32_MAX - 36u))
        return false;
    const QByteArrayView data = samples.first(wholeFrames);
    return keeping == WavKeeping::Transient ? SaveTransient(path, data) : SaveFlushed(path, data);
}

} // namespace capture
