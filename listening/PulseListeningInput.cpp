/*
 * Carries recorded sound and the news of a loss from the recorder's callbacks to the listener's
 * handlers. Both callbacks post a queued call to a context object, so the handlers run in the
 * event loop of the thread that made the input, which must be running for anything to arrive.
 * Handlers are therefore never entered from inside a recorder callback.
 */
#include "listening/PulseListeningInput.h"

#include "platform/capture/PulseRecorder.h"

#include <QMetaObject>
#include <QObject>

#include <vector>

namespace listening {

namespace {

class PulseInput final : public ListeningInput {
public:
    explicit PulseInput(std::string source) : source_(std::move(source)) { }
    // The recorder stops first: no piece is queued after it, and the ones
    // queued die with the context.
    ~PulseInput() override { recorder_.Stop(); }

    bool Start(SamplesHandler onSamples) override
    {
        onSamples_ = std::move(onSamples);
        return recorder_.Start(
            source_, kPulsePieceMs, kPulseStartTimeoutMs,
            [this](const std::int16_t* samples, std::size_t count) {
                // The queued call runs after this callback has returned, so it owns a copy of the
                // samples instead of keeping the pointer.
                std::vector<std::int16_t> piece(samples, samples + count);
                QMetaObject::invokeMethod(
                    &context_, [this, piece = std::move(piece)] { onSamples_(piece); }, Qt::QueuedConnection);
            },
            [this](const std::string& reason) {
                QMetaObject::invokeMethod(
                    &context_,
                    [this, reason] {
                        // Looked up when the call runs, not when it is queued: a handler set after
                        // Start still hears the loss, and with none set it is dropped.
                        if (onLost_)
                            onLost_(reason);
                    },
                    Qt::QueuedConnection);
            },
            failure_);
    }

    void SetLossHandler(LossHandler onLost) override { onLost_ = std::move(onLost); }
    std::string FailureReason() const override { return failure_; }

private:
    std::string source_;
    QObject context_;
    SamplesHandler onSamples_;
    LossHandler onLost_;
    std::string failure_;
    capture::PulseRecorder recorder_; // last: stopped before the rest goes
};

} // namespace

std::unique_ptr<ListeningInput> PulseListeningInput(const std::string& source)
{
    return std::make_unique<PulseInput>(source);
}

} // namespace listening
