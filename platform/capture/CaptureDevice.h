#pragma once
// The one recording device behind the alias "capture": records from a sound
// input into memory, plays the sound back, saves it as a WAV file and answers
// status queries. The sound stays here until the device is closed.
#include "CaptureCommandText.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

class CaptureDevice : public QObject {
  Q_OBJECT

 public:
  // input: where Record records from (it may be null, then Record fails);
  // inputReason: why that input, printed with it at each Record.
  CaptureDevice(QAudioDevice input, QString inputReason);
  ~CaptureDevice() override;

  // Starts recording, or goes on recording after the sound already held.
  // Stops a playback first. False when the sound system refuses.
  bool Record();
  // Ends a recording or a playback; the sound stays. No effect otherwise.
  void Stop();
  // Plays the whole sound from its start in the background; a playback
  // running is restarted. A recording running is stopped first.
  bool PlayFromStart();
  // Ends a playback; the next Record, Play or Save works on the whole sound.
  void SeekToStart();
  // Writes every sample recorded so far to a canonical WAV file.
  bool Save(const QString& path);

  void SetTimeFormat(CaptureTimeFormat format) { timeFormat_ = format; }

  // "not ready" until the first Record, then "recording", "playing" or "stopped".
  const char* ModeText() const;
  // The length of the sound in the current time format (ms or bytes).
  long long Length();
  long long LengthInBytes() const { return sound_.size(); }

  // Takes sound as if it had been recorded (for tests and measurements).
  void TakeRecordedSound(const QByteArray& sound);

  static QAudioFormat Format();

 private:
  void PullRecordedSound();
  void EndRecording();
  void EndPlayback();
  void OnPlaybackStateChanged(QAudio::State state);

  QAudioDevice input_;
  QString inputReason_;
  QByteArray sound_;
  bool everRecorded_ = false;
  CaptureTimeFormat timeFormat_ = CaptureTimeFormat::Milliseconds;

  std::unique_ptr<QAudioSource> source_;
  QIODevice* sourceStream_ = nullptr;  // owned by source_; never touched after its stop()

  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<QBuffer> playback_;
  bool playing_ = false;
};
