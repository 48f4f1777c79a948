/*
 * Makes a short-lived connection to the sound server, asks for its server information and takes
 * the default source name from the reply. The main loop has no thread of its own: the reply
 * callback runs inside IterateUntil, on the calling thread, so the reply can live on the stack
 * without a lock. Loop and context last for one call.
 */
#include "platform/capture/PulseDefaultSource.h"
#include "platform/capture/PulseMainLoop.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

struct ServerInfoReply {
    bool answered = false;
    std::optional<std::string> defaultSource;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* reply = static_cast<ServerInfoReply*>(userdata);
    reply->answered = true;
    if (info != nullptr && info->default_source_name != nullptr && info->default_source_name[0] != '\0')
        reply->defaultSource = std::string(info->default_source_name);
}

bool ConnectBefore(pa_mainloop* loop, pa_context* context, Clock::time_point deadline)
{
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        if (!IterateUntil(loop, deadline))
            return false;
    }
}

std::optional<std::string> AskDefaultSource(pa_mainloop* loop, pa_context* context, Clock::time_point deadline)
{
    ServerInfoReply reply;
    pa_operation* operation = pa_context_get_server_info(context, &OnServerInfo, &reply);
    if (operation == nullptr)
        return std::nullopt;
    // The operation also stops running when the connection breaks, which ends the wait without an
    // answer.
    while (!reply.answered && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!IterateUntil(loop, deadline))
            break;
    }
    // After a cancel the callback no longer runs, so it cannot write to reply once this function
    // has returned.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return reply.defaultSource;
}

} // namespace

std::optional<std::string> PulseDefaultSourceName(int timeoutMs)
{
    // Connecting and asking share one deadline: with 1000 ms, a connection that takes 300 ms
    // leaves 700 ms for the answer.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Marlo capture");
    std::optional<std::string> name;
    if (context != nullptr) {
        if (ConnectBefore(loop, context, deadline))
            name = AskDefaultSource(loop, context, deadline);
        // The context uses the loop, so it goes first.
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return name;
}

} // namespace capture
