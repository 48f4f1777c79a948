#include "panel/ListeningInput.h"

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/PulseDefaultSource.h"
#include "contracts/LittleEndian.h"

#include <QObject>
#include <QtGlobal>

#include <vector>

namespace panel {

namespace {

// The sound system's own period (50 ms with PulseAudio). Measured in the real
// panel (docs/panel.md, "Hands-free"), 10 ms brought the byte no sooner (the
// word's end is the endpointer's hangover, then the engine) at nearly twice
// the processor time while listening (2.7-3.1 % of a core instead of
// 1.6-1.7 %).
constexpr int kListeningPeriodMs = 0;

// MARLO_LISTEN_PERIOD_MS sets another period for measurements (0: the sound
// system's own), as bench/panel/hands-free-latency.sh compares them.
int ListeningPeriodMs()
{
    bool given = false;
    const int period = qEnvironmentVariableIntValue("MARLO_LISTEN_PERIOD_MS", &given);
    return given && period >= 0 ? period : kListeningPeriodMs;
}

// A capture device recording on and on: each piece goes to the listener and
// is forgotten, so that memory stays flat however long it listens.
class DeviceListeningInput final : public ListeningInput {
public:
    ~DeviceListeningInput() override
    {
        if (device_)
            device_->Stop();
    }

    bool Start(SamplesHandler onSamples) override
    {
        device_ = capture::CaptureDevice::OnDefaultInput();
        if (!device_)
            return false;
        onSamples_ = std::move(onSamples);
        device_->SetDeliveryPeriodMs(ListeningPeriodMs());
        QObject::connect(device_.get(), &capture::CaptureDevice::SamplesArrived, device_.get(),
                         [this](const QByteArray& bytes) { Deliver(bytes); });
        return device_->Record();
    }

private:
    // Forgotten by the device first, delivered last: the listener may stop
    // listening and destroy this input from its handler, so nothing of it
    // is touched after the handler. (A piece the clearing pulls in is
    // signalled after this one returns: the device's signals never nest.)
    void Deliver(const QByteArray& bytes)
    {
        const std::vector<std::int16_t> samples = contracts::SamplesOfLeBytes(
            reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
        device_->ClearSound();
        const SamplesHandler handler = onSamples_;
        if (handler)
            handler(samples);
    }

    std::unique_ptr<capture::CaptureDevice> device_;
    SamplesHandler onSamples_;
};

} // namespace

std::unique_ptr<ListeningInput> DefaultListeningInput()
{
    return std::make_unique<DeviceListeningInput>();
}

QString ListeningInputFailure()
{
    constexpr int kServerAnswerTimeoutMs = 1000;
    if (!capture::PulseDefaultSourceName(kServerAnswerTimeoutMs))
        return QStringLiteral(
            "Aucun serveur de son ne répond : l'écoute continue entend le micro par lui (PulseAudio, ou PipeWire "
            "avec pipewire-pulse).\n\nDémarrez-le (« systemctl --user start pulseaudio », ou « systemctl --user "
            "start pipewire-pulse »), ou installez le paquet pulseaudio s'il manque, puis cochez de nouveau "
            "« Écoute continue ».");
    return QStringLiteral(
        "Aucune entrée son (micro) n'a pu être ouverte pour l'écoute continue : le serveur de son répond, mais "
        "n'enregistre pas.\n\nBranchez un micro et choisissez-le comme entrée par défaut (par exemple dans "
        "pavucontrol), puis cochez de nouveau « Écoute continue ».");
}

} // namespace panel
