/*
 * Records from one input into a growing byte buffer, signals new samples with their peak level,
 * and plays or saves that buffer. During a recording readyRead drives PullRecordedSound, which
 * hands what it read to AcceptSamples; calls that need the sound pull first as well, to include
 * what the input still holds. Recording and playback exclude each other, so starting one ends the
 * other. The sound outlives both, and a new recording appends to it until ClearSound is called.
 */
#include "platform/capture/CaptureDevice.h"

#include "platform/capture/CaptureLevel.h"
#include "platform/capture/CaptureWav.h"

#include <QFile>
#include <QPointer>

#include <utility>

#include <cstdio>

namespace capture {

CaptureDevice::CaptureDevice(CaptureInputChoice input, QObject* parent)
    : QObject(parent),
      input_(std::move(input.device)),
      inputReason_(std::move(input.reason))
{
}

CaptureDevice::~CaptureDevice()
{
    EndRecording();
    EndPlayback();
}

std::unique_ptr<CaptureDevice> CaptureDevice::OnDefaultInput()
{
    CaptureInputChoice input = ChooseCaptureInput();
    if (input.device.isNull())
        return nullptr;
    return std::make_unique<CaptureDevice>(std::move(input));
}

std::unique_ptr<CaptureDevice> CaptureDevice::WithRecordedSound(const QByteArray& sound)
{
    // The null input makes Record return false, and everRecorded_ lets Mode report Stopped instead
    // of NotReady.
    auto device = std::make_unique<CaptureDevice>(CaptureInputChoice {QAudioDevice(), QStringLiteral("no input")});
    device->sound_ = sound;
    device->everRecorded_ = true;
    return device;
}

QAudioFormat CaptureDevice::Format()
{
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(contracts::kWavSampleRate));
    format.setChannelCount(kCaptureChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool CaptureDevice::Record()
{
    if (source_)
        return true;
    // Comes before EndPlayback, so a refusal for want of an input leaves a running playback alone.
    if (input_.isNull())
        return false;
    EndPlayback();

    source_ = std::make_unique<QAudioSource>(input_, Format());
    // The PulseAudio backend asks the server for fragments of the buffer's size
    // and reads them on a timer of their length.
    if (deliveryPeriodMs_ > 0)
        source_->setBufferSize(static_cast<qsizetype>(Format().bytesForDuration(1000LL * deliveryPeriodMs_)));
    sourceStream_ = source_->start();
    if (sourceStream_ == nullptr || source_->error() != QAudio::NoError) {
        // The stream belongs to the source, so the pointer is cleared before the source goes.
        sourceStream_ = nullptr;
        source_.reset();
        return false;
    }
    connect(sourceStream_, &QIODevice::readyRead, this, &CaptureDevice::PullRecordedSound);
    // Set only after a successful start, so a refused first attempt still reports NotReady.
    everRecorded_ = true;
    std::fprintf(stderr, "capture: recording from \"%s\" (%s), %s\n", input_.description().toLocal8Bit().constData(),
                 input_.id().constData(), inputReason_.toLocal8Bit().constData());
    return true;
}

void CaptureDevice::PullRecordedSound()
{
    if (sourceStream_ == nullptr)
        return;
    QByteArray piece;
    char chunk[8192];
    // Reads until the stream has nothing more, so that AcceptSamples gets everything in one piece.
    for (qint64 got = 0; (got = sourceStream_->read(chunk, sizeof chunk)) > 0;)
        piece.append(chunk, got);
    if (!piece.isEmpty())
        AcceptSamples(piece);
}

void CaptureDevice::AcceptSamples(QByteArrayView piece)
{
    const qsizetype before = sound_.size();
    sound_.append(piece);
    // A piece may end inside a sample: the half sample waits for the next one.
    const qsizetype from = before - before % 2;
    // With 3 bytes held and 4 arriving, from is 2 and to is 6: the waiting byte and three new ones
    // go out as two samples, and the seventh byte waits in turn.
    const qsizetype to = sound_.size() - sound_.size() % 2;
    if (to > from)
        unsignalled_.append(sound_.sliced(from, to - from));
    // A slot may call back, for instance for the length, and so pull more samples. The nested call
    // only queues them, which keeps the signals in order and unnested.
    if (signalling_)
        return; // the emission under way signals them next
    // A slot may also delete this device. After each emit the guarded pointer shows that, and then
    // no member may be touched, not even signalling_.
    const QPointer<CaptureDevice> alive(this);
    signalling_ = true;
    while (!unsignalled_.isEmpty()) {
        // The queue is emptied before the signals go out, so samples added by a slot form the next
        // round of the loop.
        const QByteArray samples = std::exchange(unsignalled_, QByteArray());
        level_ = PeakMagnitude(samples);
        emit SamplesArrived(samples);
        if (!alive)
            return;
        emit LevelChanged(level_);
        if (!alive)
            return;
    }
    signalling_ = false;
}

// What the input still holds is read before stop(): the stream that start()
// returned must not be touched once the source is stopped.
void CaptureDevice::EndRecording()
{
    if (!source_)
        return;
    PullRecordedSound();
    disconnect(sourceStream_, nullptr, this, nullptr);
    sourceStream_ = nullptr;
    source_->stop();
    source_.reset();
}

void CaptureDevice::EndPlayback()
{
    playing_ = false;
    if (sink_) {
        // stop() changes the sink's state; without the disconnect that would call
        // OnPlaybackStateChanged in the middle of the release.
        disconnect(sink_.get(), nullptr, this, nullptr);
        sink_->stop();
        sink_.reset();
    }
    // Released after the sink, which reads from this buffer until it is stopped.
    playback_.reset();
}

void CaptureDevice::Stop()
{
    EndRecording();
    EndPlayback();
}

void CaptureDevice::SeekToStart()
{
    // No play position is kept, since playback starts from the beginning each time. Seeking
    // therefore only ends what is running, and the sound stays.
    EndRecording();
    EndPlayback();
}

bool CaptureDevice::PlayFromStart()
{
    EndRecording();
    EndPlayback();
    // Nothing to play counts as success, and the mode does not become Playing.
    if (sound_.isEmpty())
        return true;

    playback_ = std::make_unique<QBuffer>();
    // The buffer holds its own value of the sound, so samples recorded later do not change what it
    // plays.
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
void CaptureDevice::OnPlaybackStateChanged(QAudio::State state)
{
    if (state == QAudio::ActiveState)
        return;
    playing_ = false;
    QMetaObject::invokeMethod(
        this,
        [this, sink = sink_.get()] {
            // Another playback may have begun before this runs. The captured pointer is only
            // compared, never followed, and playing_ covers a new sink that happens to have the
            // same address.
            if (sink_.get() == sink && !playing_)
                EndPlayback();
        },
        Qt::QueuedConnection);
}

bool CaptureDevice::Save(const QString& path)
{
    // Saving does not end a recording: the file holds the sound up to now and the recording goes
    // on.
    PullRecordedSound();
    return SaveCanonicalWav(path, sound_);
}

CaptureMode CaptureDevice::Mode() const
{
    if (source_)
        return CaptureMode::Recording;
    if (playing_)
        return CaptureMode::Playing;
    if (!everRecorded_)
        return CaptureMode::NotReady;
    return CaptureMode::Stopped;
}

long long CaptureDevice::LengthInBytes()
{
    PullRecordedSound();
    return sound_.size();
}

long long CaptureDevice::LengthInMilliseconds()
{
    // Multiplying before dividing by the rate keeps fractions of a second: at a rate of 16000,
    // 8000 blocks give 500, where dividing first would give 0.
    return LengthInBytes() / kCaptureBlockAlign * 1000 / contracts::kWavSampleRate;
}

QByteArray CaptureDevice::Sound()
{
    PullRecordedSound();
    return sound_;
}

void CaptureDevice::ClearSound()
{
    PullRecordedSound();
    // Of 7 bytes the last one stays, so the size remains odd and AcceptSamples joins that byte to
    // the next piece; an even size leaves nothing.
    sound_ = sound_.right(sound_.size() % 2); // a half sample still waits for its other byte
}

} // namespace capture
