#pragma once
// The capture device: records from a sound input into memory, plays the
// sound back, saves it as a WAV file and tells its mode, length and level.
// Its owner (a window) holds it for as long as the sound is needed; the
// sound stays in the device until it is destroyed or cleared. Recording and
// playback run in the background through Qt Multimedia on the calling (GUI)
// thread, inside its Qt event loop; a QCoreApplication must exist, and the
// device must be gone before it is.
#include "platform/capture/CaptureInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>

namespace capture {

enum class CaptureMode { NotReady, Recording, Playing, Stopped };

class CaptureDevice : public QObject {
    Q_OBJECT

public:
    // Records from input.device (it may be null, then Record fails); the
    // reason is printed with it at each Record.
    explicit CaptureDevice(CaptureInputChoice input, QObject* parent = nullptr);
    ~CaptureDevice() override;

    // A device on the input ChooseCaptureInput() picks; null when the machine
    // has no sound input at all.
    static std::unique_ptr<CaptureDevice> OnDefaultInput();
    // A device without an input, holding sound as if it had just been
    // recorded and stopped (for tests and measurements).
    static std::unique_ptr<CaptureDevice> WithRecordedSound(const QByteArray& sound);

    // Starts recording, or goes on recording after the sound already held.
    // Stops a playback first. False when there is no input or the sound system
    // refuses.
    bool Record();
    // Ends a recording or a playback; the sound stays. No effect otherwise.
    void Stop();
    // Plays the whole sound from its start in the background; a playback
    // running is restarted. A recording running is stopped first.
    bool PlayFromStart();
    // Ends a recording or a playback; the next Record, Play or Save works on
    // the whole sound.
    void SeekToStart();
    // Writes every sample recorded so far to a canonical WAV file.
    bool Save(const QString& path);

    // NotReady until the first Record (or a sound given), then the others.
    CaptureMode Mode() const;
    // The length of the sound held: whole milliseconds, or bytes.
    long long LengthInMilliseconds();
    long long LengthInBytes();
    // Every sample held so far (16-bit mono, little-endian).
    QByteArray Sound();
    // Forgets the sound held; a recording running goes on into an empty sound.
    void ClearSound();

    // How often the input hands its sound over while recording, from the next
    // Record on: 0 (the default) leaves it to the sound system (about 50 ms
    // with PulseAudio); a shorter period lets a listener act sooner at a
    // little more processor time.
    void SetDeliveryPeriodMs(int periodMs) { deliveryPeriodMs_ = periodMs; }

    // The loudest sample magnitude (0 to 32768) of the samples that arrived
    // last; 0 before any.
    int Level() const { return level_; }

    // The data path: samples just delivered by the input are appended to the
    // sound, the level is computed from them, and the signals go out. Tests
    // and measurements may feed samples here as if the input had.
    // Signals never nest: samples that arrive while a slot runs (a slot that
    // runs an event loop, or clears the sound) are signalled once it returns,
    // in order (together, as one piece). A slot may destroy the device.
    void AcceptSamples(QByteArrayView piece);

    static QAudioFormat Format();

signals:
    // New samples arrived (whole 16-bit samples; a half sample waits for the
    // next piece).
    void SamplesArrived(const QByteArray& samples);
    // The level of the samples that arrived last.
    void LevelChanged(int level);

private:
    void PullRecordedSound();
    void EndRecording();
    void EndPlayback();
    void OnPlaybackStateChanged(QAudio::State state);

    QAudioDevice input_;
    QString inputReason_;
    int deliveryPeriodMs_ = 0;
    QByteArray sound_;
    bool everRecorded_ = false;
    int level_ = 0;
    QByteArray unsignalled_; // whole samples arrived but not signalled yet
    bool signalling_ = false;

    std::unique_ptr<QAudioSource> source_;
    QIODevice* sourceStream_ = nullptr; // owned by source_; never touched after its stop()

    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> playback_;
    bool playing_ = false;
};

} // namespace capture
