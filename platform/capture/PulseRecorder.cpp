/*
 * Lists the sound server's sources and records from one of them, handing the samples to a
 * callback. PulseSources runs its own loop on the calling thread and drops the connection before
 * it returns. PulseRecorder keeps a threaded loop: Start connects context and stream under the
 * loop's lock, then sets recording, and from there OnStreamRead delivers samples on the loop's
 * thread until Stop or a loss. Both callbacks given to Start run on that thread with the lock
 * held, so they must not call Stop, which takes the lock and waits for the thread to end.
 */
#include "platform/capture/PulseRecorder.h"
#include "platform/capture/PulseMainLoop.h"

#include "contracts/WavFormat.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <thread>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStatePoll = std::chrono::milliseconds(5);

const char* const kClientName = "marlo-listen";

// OnStreamRead reads the delivered bytes as std::int16_t, so this format and that cast must change
// together.
pa_sample_spec EngineSampleSpec()
{
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = contracts::kWavSampleRate;
    spec.channels = contracts::kWavChannels;
    return spec;
}

std::string ContextError(pa_context* context, const char* what)
{
    return std::string(what) + ": " + pa_strerror(pa_context_errno(context));
}

} // namespace

// --- the source list ----------------------------------------------------------------

namespace {

struct SourceListReply {
    bool done = false;
    std::vector<PulseSource> sources;
};

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* reply = static_cast<SourceListReply*>(userdata);
    // The answer comes as one call per source and a last one with eol set and no source.
    if (eol != 0 || info == nullptr) {
        reply->done = true;
        return;
    }
    // A null name or description becomes an empty text; the last value is true for a source that
    // monitors an output.
    reply->sources.push_back({info->name ? info->name : "", info->description ? info->description : "",
                              info->monitor_of_sink != PA_INVALID_INDEX});
}

} // namespace

std::optional<std::vector<PulseSource>> PulseSources(int timeoutMs, std::string& error)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        error = "no main loop";
        return std::nullopt;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    std::optional<std::vector<PulseSource>> sources;
    // Stays as the message when the deadline passes; it is also set on success, so only the
    // returned value tells whether the call worked.
    error = "no sound server answered";
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        bool ready = false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                error = ContextError(context, "sound server");
                break;
            }
            if (!IterateUntil(loop, deadline))
                break;
        }
        if (ready) {
            SourceListReply reply;
            pa_operation* operation = pa_context_get_source_info_list(context, &OnSourceInfo, &reply);
            while (operation != nullptr && !reply.done && IterateUntil(loop, deadline)) {
            }
            if (operation != nullptr) {
                // reply is a local of this block, so an operation still running is cancelled
                // before its callback could write there later.
                if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                    pa_operation_cancel(operation);
                pa_operation_unref(operation);
            }
            if (reply.done)
                sources = std::move(reply.sources);
        }
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return sources;
}

// --- the recorder ----------------------------------------------------------------------

// Everything below is touched on the loop's thread, or under its lock.
struct PulseRecorder::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    SamplesCallback onSamples;
    LossCallback onLoss;
    bool recording = false; // ready, until the loss or the stop
    bool lost = false;

    // Reports a loss at most once per start: a broken connection can end both context and stream,
    // and the second call finds recording false. Failures before recording is set are not reported
    // here; Start returns them through its error text.
    void Lose(const std::string& reason)
    {
        if (!recording || lost)
            return;
        lost = true;
        recording = false;
        if (onLoss)
            onLoss(reason);
    }
};

namespace {

void OnContextState(pa_context* context, void* userdata)
{
    auto* state = static_cast<PulseRecorder::State*>(userdata);
    const pa_context_state_t now = pa_context_get_state(context);
    if (now == PA_CONTEXT_FAILED || now == PA_CONTEXT_TERMINATED)
        state->Lose(ContextError(context, "the sound server went away"));
}

void OnStreamState(pa_stream* stream, void* userdata)
{
    auto* state = static_cast<PulseRecorder::State*>(userdata);
    const pa_stream_state_t now = pa_stream_get_state(stream);
    if (now == PA_STREAM_FAILED || now == PA_STREAM_TERMINATED)
        state->Lose(ContextError(pa_stream_get_context(stream), "the recording stream ended"));
}

void OnStreamRead(pa_stream* stream, std::size_t, void* userdata)
{
    auto* state = static_cast<PulseRecorder::State*>(userdata);
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        // Zero bytes means an empty buffer, where there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data null) is sound the server does not have: skipped.
        if (data != nullptr && state->recording && state->onSamples)
            state->onSamples(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t));
        // Each fragment, a hole included, is dropped before the next peek, which would otherwise
        // return the same one again.
        pa_stream_drop(stream);
    }
}

void OnStreamOverflow(pa_stream*, void*)
{
    // The listener fell behind (a cycle ran): the server dropped old sound,
    // which a cycle drops anyway.
}

// Waits, the loop's lock held, until `ready` or `failed` says so or the deadline passes.
template <typename Ready, typename Failed>
bool WaitUntil(pa_threaded_mainloop* loop, Clock::time_point deadline, Ready ready, Failed failed)
{
    while (!ready()) {
        if (failed() || Clock::now() >= deadline)
            return false;
        // The loop's thread needs the lock to handle events, so the state can move on only while
        // it is released; a change is seen about one poll step late at worst.
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(kStatePoll);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

} // namespace

PulseRecorder::PulseRecorder() = default;

PulseRecorder::~PulseRecorder()
{
    Stop();
}

bool PulseRecorder::Start(const std::string& source, int pieceMs, int timeoutMs, SamplesCallback onSamples,
                          LossCallback onLoss, std::string& error)
{
    Stop();
    // The connection and the stream share this deadline: with timeoutMs 2000, a connection that
    // takes 500 ms leaves 1500 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    state_ = std::make_unique<State>();
    State& state = *state_;
    state.onSamples = std::move(onSamples);
    state.onLoss = std::move(onLoss);
    state.loop = pa_threaded_mainloop_new();
    if (state.loop == nullptr) {
        error = "no main loop";
        state_.reset();
        return false;
    }
    pa_threaded_mainloop_lock(state.loop);
    // Unlocks before Stop, which takes the lock itself and then destroys the State, so state must
    // not be used after this. The reason is built before the call, while the context it reads
    // still exists.
    const auto fail = [&](std::string reason) {
        error = std::move(reason);
        pa_threaded_mainloop_unlock(state.loop);
        Stop();
        return false;
    };
    state.context = pa_context_new(pa_threaded_mainloop_get_api(state.loop), kClientName);
    if (state.context == nullptr)
        return fail("no sound server context");
    pa_context_set_state_callback(state.context, &OnContextState, &state);
    if (pa_context_connect(state.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(ContextError(state.context, "no sound server"));
    if (pa_threaded_mainloop_start(state.loop) < 0)
        return fail("the sound thread cannot start");
    const bool connected = WaitUntil(
        state.loop, deadline, [&] { return pa_context_get_state(state.context) == PA_CONTEXT_READY; },
        [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(state.context)); });
    if (!connected)
        return fail(PA_CONTEXT_IS_GOOD(pa_context_get_state(state.context))
                        ? "the sound server does not answer"
                        : ContextError(state.context, "no sound server"));

    const pa_sample_spec spec = EngineSampleSpec();
    state.stream = pa_stream_new(state.context, "Écoute continue", &spec, nullptr);
    if (state.stream == nullptr)
        return fail(ContextError(state.context, "no recording stream"));
    pa_stream_set_state_callback(state.stream, &OnStreamState, &state);
    pa_stream_set_read_callback(state.stream, &OnStreamRead, &state);
    pa_stream_set_overflow_callback(state.stream, &OnStreamOverflow, &state);
    pa_buffer_attr attributes {};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // From milliseconds through microseconds to bytes: 50 ms gives 50000 microseconds, then the
    // bytes that much sound takes in this format. PA_STREAM_ADJUST_LATENCY asks the server to fit
    // the source's latency to this size.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(pieceMs) * 1000, &spec));
    // An empty source name becomes null, which lets the server choose its default source.
    if (pa_stream_connect_record(state.stream, source.empty() ? nullptr : source.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0)
        return fail(ContextError(state.context, "the recording cannot start"));
    const bool streaming = WaitUntil(
        state.loop, deadline, [&] { return pa_stream_get_state(state.stream) == PA_STREAM_READY; },
        [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(state.stream)); });
    if (!streaming)
        return fail(ContextError(state.context,
                                 source.empty() ? "the default input cannot record"
                                                : ("the input " + source + " cannot record").c_str()));
    // The lock has been held since the stream was seen ready, so no loss can slip in between;
    // samples that came earlier were dropped.
    state.recording = true;
    pa_threaded_mainloop_unlock(state.loop);
    return true;
}

void PulseRecorder::Stop()
{
    if (!state_)
        return;
    State& state = *state_;
    if (state.loop != nullptr) {
        pa_threaded_mainloop_lock(state.loop);
        // With the lock taken no callback is running, and with both cleared neither runs again
        // once Stop returns.
        state.recording = false;
        state.onSamples = {};
        state.onLoss = {};
        if (state.stream != nullptr) {
            // Cleared before the disconnect, so that the stream's end is not passed to
            // OnStreamState as a loss.
            pa_stream_set_state_callback(state.stream, nullptr, nullptr);
            pa_stream_set_read_callback(state.stream, nullptr, nullptr);
            pa_stream_disconnect(state.stream);
            pa_stream_unref(state.stream);
            state.stream = nullptr;
        }
        if (state.context != nullptr) {
            pa_context_set_state_callback(state.context, nullptr, nullptr);
            pa_context_disconnect(state.context);
            pa_context_unref(state.context);
            state.context = nullptr;
        }
        // The stop waits for the loop's thread, which may need the lock to finish, so the lock is
        // released first.
        pa_threaded_mainloop_unlock(state.loop);
        pa_threaded_mainloop_stop(state.loop);
        pa_threaded_mainloop_free(state.loop);
    }
    // The PulseAudio callbacks were given a pointer to this State, so it goes only after the
    // loop's thread has ended.
    state_.reset();
}

} // namespace capture
