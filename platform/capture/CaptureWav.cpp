#include "platform/capture/CaptureWav.h"

#include <QSaveFile>

namespace capture {

bool SaveCanonicalWav(const QString& path, QByteArrayView samples)
{
    const qsizetype wholeFrames = samples.size() - samples.size() % kCaptureBlockAlign;
    // The RIFF size field has to hold the whole file's length.
    if (wholeFrames > static_cast<qsizetype>(UINT32_MAX - 36u))
        return false;
    const QByteArrayView data = samples.first(wholeFrames);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto header = contracts::CanonicalWavHeader(static_cast<std::uint32_t>(data.size()));
    const auto headerBytes = static_cast<qint64>(header.size());
    if (file.write(reinterpret_cast<const char*>(header.data()), headerBytes) != headerBytes)
        return false;
    if (file.write(data.data(), data.size()) != data.size())
        return false;
    return file.commit();
}

} // namespace capture
