#include "CaptureDevice.h"

#include "CaptureLevel.h"
#include "CaptureWav.h"

#include <QFile>

#include <cstdio>

CaptureDevice::CaptureDevice(QAudioDevice input, QString inputReason)
    : input_(std::move(input)), inputReason_(std::move(inputReason)) {}

CaptureDevice::~CaptureDevice() {
  EndRecording();
  EndPlayback();
}

QAudioFormat CaptureDevice::Format() {
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(kCaptureSampleRate));
  format.setChannelCount(kCaptureChannels);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

bool CaptureDevice::Record() {
  if (source_) return true;
  if (input_.isNull()) return false;
  EndPlayback();

  source_ = std::make_unique<QAudioSource>(input_, Format());
  sourceStream_ = source_->start();
  if (sourceStream_ == nullptr || source_->error() != QAudio::NoError) {
    sourceStream_ = nullptr;
    source_.reset();
    return false;
  }
  connect(sourceStream_, &QIODevice::readyRead, this, &CaptureDevice::PullRecordedSound);
  everRecorded_ = true;
  std::fprintf(stderr, "capture: recording from \"%s\" (%s), %s\n",
               input_.description().toLocal8Bit().constData(), input_.id().constData(),
               inputReason_.toLocal8Bit().constData());
  return true;
}

void CaptureDevice::PullRecordedSound() {
  if (sourceStream_ == nullptr) return;
  const qsizetype before = sound_.size();
  sound_.append(sourceStream_->readAll());
  if (sound_.size() > before) CaptureLevel_Observe(sound_, before);
}

// What the input still holds is read before stop(): the stream that start()
// returned must not be touched once the source is stopped.
void CaptureDevice::EndRecording() {
  if (!source_) return;
  PullRecordedSound();
  disconnect(sourceStream_, nullptr, this, nullptr);
  sourceStream_ = nullptr;
  source_->stop();
  source_.reset();
}

void CaptureDevice::EndPlayback() {
  playing_ = false;
  if (sink_) {
    disconnect(sink_.get(), nullptr, this, nullptr);
    sink_->stop();
    sink_.reset();
  }
  playback_.reset();
}

void CaptureDevice::Stop() {
  EndRecording();
  EndPlayback();
}

void CaptureDevice::SeekToStart() {
  EndRecording();
  EndPlayback();
}

bool CaptureDevice::PlayFromStart() {
  EndRecording();
  EndPlayback();
  if (sound_.isEmpty()) return true;

  playback_ = std::make_unique<QBuffer>();
  playback_->setData(sound_);
  playback_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(Format());
  connect(sink_.get(), &QAudioSink::stateChanged, this, &CaptureDevice::OnPlaybackStateChanged);
  sink_->start(playback_.get());
  if (sink_->error() != QAudio::NoError) {
    EndPlayback();
    return false;
  }
  playing_ = true;
  return true;
}

// The sink goes idle once the whole sound has been played; it is released
// from the event loop, never from inside its own signal.
void CaptureDevice::OnPlaybackStateChanged(QAudio::State state) {
  if (state == QAudio::ActiveState) return;
  playing_ = false;
  QMetaObject::invokeMethod(this, [this, sink = sink_.get()] {
    if (sink_.get() == sink && !playing_) EndPlayback();
  }, Qt::QueuedConnection);
}

bool CaptureDevice::Save(const QString& path) {
  PullRecordedSound();
  return SaveCanonicalWav(path, sound_);
}

const char* CaptureDevice::ModeText() const {
  if (source_) return "recording";
  if (playing_) return "playing";
  if (!everRecorded_) return "not ready";
  return "stopped";
}

long long CaptureDevice::Length() {
  PullRecordedSound();
  const long long bytes = sound_.size();
  if (timeFormat_ == CaptureTimeFormat::Bytes) return bytes;
  return bytes / kCaptureBlockAlign * 1000 / kCaptureSampleRate;
}

void CaptureDevice::TakeRecordedSound(const QByteArray& sound) {
  Stop();
  sound_ = sound;
  everRecorded_ = true;
}
