#include "CaptureWav.h"

#include <QSaveFile>

namespace capture {

namespace {

void PutU32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

void PutU16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFFu);
  at[1] = static_cast<char>((value >> 8) & 0xFFu);
}

void PutId(char* at, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) at[i] = id[i];
}

}  // namespace

QByteArray CanonicalWavHeader(std::uint32_t dataBytes) {
  QByteArray header(kWavHeaderBytes, '\0');
  char* h = header.data();
  PutId(h + 0, "RIFF");
  PutU32(h + 4, 36u + dataBytes);
  PutId(h + 8, "WAVE");
  PutId(h + 12, "fmt ");
  PutU32(h + 16, 16u);
  PutU16(h + 20, 1u);  // PCM
  PutU16(h + 22, kCaptureChannels);
  PutU32(h + 24, kCaptureSampleRate);
  PutU32(h + 28, kCaptureBytesPerSec);
  PutU16(h + 32, kCaptureBlockAlign);
  PutU16(h + 34, kCaptureBitsPerSample);
  PutId(h + 36, "data");
  PutU32(h + 40, dataBytes);
  return header;
}

bool SaveCanonicalWav(const QString& path, QByteArrayView samples) {
  const qsizetype wholeFrames = samples.size() - samples.size() % kCaptureBlockAlign;
  // The RIFF size field has to hold the whole file's length.
  if (wholeFrames > static_cast<qsizetype>(UINT32_MAX - 36u)) return false;
  const QByteArrayView data = samples.first(wholeFrames);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray header = CanonicalWavHeader(static_cast<std::uint32_t>(data.size()));
  if (file.write(header) != header.size()) return false;
  if (file.write(data.data(), data.size()) != data.size()) return false;
  return file.commit();
}

}  // namespace capture
