#include "panel/ListeningInput.h"

#include "platform/capture/CaptureDevice.h"
#include "contracts/LittleEndian.h"

#include <QObject>

#include <vector>

namespace panel {

namespace {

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

} // namespace panel
