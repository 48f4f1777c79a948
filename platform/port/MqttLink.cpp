/*
 * Turns a broker address and environment settings into a checked connection description, then
 * keeps one MQTT connection up from a background thread. Parsing and credential reading return
 * either a value or an error text, so a session is built only from complete settings. Start
 * launches Run, which makes a new library client per attempt and drives its loop; the library's
 * callbacks come back through the C functions into the session and leave their findings in state
 * guarded by stateMutex_. When a client ends, AfterConnection reads those findings and decides
 * between retrying and stopping. clientMutex_ separately guards the client pointer lent to other
 * threads.
 */
#include "platform/port/MqttLink.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

// How long one pass of the network loop may wait for the socket; a publish
// wakes it at once, so this bounds only how soon a stop is noticed.
constexpr int kLoopTimeoutMs = 100;
// A farewell and its disconnection get this long on a live link.
constexpr std::chrono::milliseconds kGoodbyeTime {1000};
// A credentials file is two short lines.
constexpr size_t kLongestCredentialsFile = 4096;

void InitialiseLibraryOnce()
{
    // Sessions constructed at the same time on several threads wait here until the first has
    // finished initialising, so no client is made before the library is ready.
    static std::once_flag once;
    // Process-wide and never undone: other sessions may start later.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

MqttEndpointParse Wrong(std::string_view url, const std::string& why)
{
    return {std::nullopt,
            "MQTT address '" + std::string(url) + "': " + why
                + " (use mqtt://HOST[:PORT]/TOPIC or mqtts://HOST[:PORT]/TOPIC)"};
}

// The end pointer must reach the end of the text, so "18x" is rejected although 18 parses. "70000"
// parses but exceeds 65535, "-1" falls below 1, and a number too large for int comes back as an
// error.
std::optional<int> ParsePort(std::string_view text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    // Only a value from 1 to 65535 gets here, so callers need no further range check.
    return port;
}

MqttCredentialsRead Refused(const std::string& path, const std::string& why)
{
    return {std::nullopt, "credentials file " + path + " (MARLO_MQTT_CREDENTIALS) refused: " + why};
}

std::string SystemError(int code)
{
    return std::strerror(code);
}

// The text of a library return code; MOSQ_ERR_ERRNO carries the system's.
std::string LibraryError(int code)
{
    if (code == MOSQ_ERR_ERRNO)
        return SystemError(errno);
    return mosquitto_strerror(code);
}

// The session pointer is the `this` that NewClient handed to mosquitto_new; the library passes it
// back unchanged, so the cast is valid as long as the session outlives its clients. Stop joins the
// thread that destroys them, which keeps that true.
extern "C" void OnConnectTrampoline(mosquitto* client, void* session, int code)
{
    static_cast<MqttSession*>(session)->OnConnect(client, code);
}

extern "C" void OnDisconnectTrampoline(mosquitto*, void* session, int code)
{
    static_cast<MqttSession*>(session)->OnDisconnect(code);
}

extern "C" void OnPublishTrampoline(mosquitto*, void* session, int messageId)
{
    static_cast<MqttSession*>(session)->OnPublish(messageId);
}

// The payload carries a length and need not end in a NUL, so it is copied by payloadlen. An empty
// message may have a null payload and becomes an empty string. Copying matters because the library
// owns the message only for the duration of the callback.
extern "C" void OnMessageTrampoline(mosquitto*, void* session, const mosquitto_message* message)
{
    const char* payload = static_cast<const char*>(message->payload);
    static_cast<MqttSession*>(session)->OnMessage(
        message->topic ? message->topic : "",
        payload ? std::string(payload, static_cast<size_t>(message->payloadlen)) : std::string());
}

extern "C" void OnLogTrampoline(mosquitto*, void* session, int level, const char* text)
{
    static_cast<MqttSession*>(session)->OnLog(level, text);
}

} // namespace

// A colon in the host can only mean an IPv6 address, since the parser splits other hosts at the
// first colon. Host "::1" with port 1883 gives "[::1]:1883"; without the brackets the port could
// not be told from the address.
std::string MqttEndpoint::HostAndPort() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string MqttEndpoint::Url() const
{
    return std::string(tls ? "mqtts://" : "mqtt://") + HostAndPort() + "/" + topic;
}

bool IsPublishTopic(std::string_view topic)
{
    // The explicit length 3 keeps the NUL in the searched set; built from the literal alone, the
    // view would end before it. The limit of 65535 is the largest length MQTT's two-byte string
    // prefix can express.
    return !topic.empty() && topic.find_first_of(std::string_view("+#\0", 3)) == std::string_view::npos
        && topic.size() <= 65535;
}

MqttEndpointParse ParseMqttUrl(std::string_view url)
{
    MqttEndpoint endpoint;
    std::string_view rest;
    if (url.starts_with("mqtt://")) {
        rest = url.substr(7);
    } else if (url.starts_with("mqtts://")) {
        endpoint.tls = true;
        endpoint.port = kMqttsDefaultPort;
        rest = url.substr(8);
    } else {
        return Wrong(url, "it starts with neither mqtt:// nor mqtts://");
    }
    // Only the first slash separates; later ones belong to the topic, so "h//a" yields the topic
    // "/a".
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return Wrong(url, "no topic");
    std::string_view authority = rest.substr(0, slash);
    endpoint.topic = std::string(rest.substr(slash + 1));
    // Only the part before the slash is searched, so a topic may contain '@'.
    if (authority.find('@') != std::string_view::npos)
        return Wrong(url,
                     "a user name or password does not belong in the address (name a file in "
                     "MARLO_MQTT_CREDENTIALS instead)");

    std::string_view portText;
    // Brackets are handled first because the colons inside an IPv6 address would otherwise be
    // taken for the start of the port.
    if (authority.starts_with('[')) { // [IPv6]:port
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return Wrong(url, "an IPv6 address without its closing bracket");
        endpoint.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return Wrong(url, "text after the IPv6 address");
        if (!after.empty())
            portText = after.substr(1);
        if (after == ":")
            return Wrong(url, "an empty port");
    } else {
        // With no colon, substr is given npos and takes the whole authority as the host.
        const auto colon = authority.find(':');
        endpoint.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty())
                return Wrong(url, "an empty port");
        }
    }
    if (endpoint.host.empty())
        return Wrong(url, "no host");
    // An empty port text here means no port was named, since a bare colon was rejected above; the
    // scheme's default then stays in place.
    if (!portText.empty()) {
        const std::optional<int> port = ParsePort(portText);
        if (!port)
            return Wrong(url, "'" + std::string(portText) + "' is not a port number (1 to 65535)");
        endpoint.port = *port;
    }
    if (endpoint.topic.empty())
        return Wrong(url, "no topic");
    if (!IsPublishTopic(endpoint.topic))
        return Wrong(url, "the topic '" + endpoint.topic + "' holds a wildcard (+ or #)");
    return {endpoint, ""};
}

// Each check sets `why` instead of returning, so the descriptor is closed at a single place
// whatever the result. The content is parsed only when `why` is still empty.
MqttCredentialsRead ReadMqttCredentials(const std::string& path)
{
    // Checked on the open descriptor, so the file cannot be swapped between
    // the check and the read; no wait on a FIFO, no terminal taken.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refused(path, "it cannot be opened: " + SystemError(errno));
    struct stat info { };
    std::string text;
    std::string why;
    if (fstat(fd, &info) != 0) {
        why = "its state cannot be read: " + SystemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file";
    } else if (info.st_uid != geteuid()) {
        // The effective user id is compared, so under a changed effective user the file must
        // belong to that user.
        why = "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    } else if ((info.st_mode & 077) != 0) {
        char mode[8];
        // Four octal digits and the terminating NUL take five of the eight bytes.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        why = std::string("other users may read it (mode ") + mode + "); make it private with chmod 600 " + path;
    } else if (static_cast<size_t>(info.st_size) > kLongestCredentialsFile) {
        why = "it is too long for a user name and a password";
    } else {
        text.resize(kLongestCredentialsFile + 1);
        const ssize_t length = read(fd, text.data(), text.size());
        if (length < 0)
            why = "it cannot be read: " + SystemError(errno);
        text.resize(length < 0 ? 0 : static_cast<size_t>(length));
    }
    close(fd);
    if (!why.empty())
        return Refused(path, why);

    // Two lines: user name, password (a final line end, CRLF included, is not part of them).
    const auto lineEnd = text.find('\n');
    if (lineEnd == std::string::npos)
        return Refused(path, "it needs the user name on its first line and the password on its second");
    // For "robot\r\npw\r\n" the user starts as "robot\r" and the password as "pw\r\n". The line
    // feed goes first, so that the carriage return is then last in both fields and can be dropped,
    // leaving "robot" and "pw".
    MqttCredentials credentials {text.substr(0, lineEnd), text.substr(lineEnd + 1)};
    if (!credentials.password.empty() && credentials.password.back() == '\n')
        credentials.password.pop_back();
    for (std::string* field : {&credentials.user, &credentials.password})
        if (!field->empty() && field->back() == '\r')
            field->pop_back();
    // An empty user name is refused, but an empty password is accepted: a file holding just
    // "robot" and a line end passes.
    if (credentials.user.empty())
        return Refused(path, "its first line (the user name) is empty");
    // Only one final line end was removed, so even a blank third line leaves a line feed here and
    // the file is refused.
    if (credentials.password.find('\n') != std::string::npos)
        return Refused(path, "it holds more than two lines");
    return {credentials, ""};
}

MqttCredentialsRead CredentialsFromEnvironment()
{
    const char* path = std::getenv("MARLO_MQTT_CREDENTIALS");
    // An unset variable and an empty one are treated alike: no credentials and no error.
    if (!path || !*path)
        return {std::nullopt, ""};
    return ReadMqttCredentials(path);
}

MqttConnectionSetup MqttConnectionFromEnvironment(std::string_view url)
{
    const MqttEndpointParse parsed = ParseMqttUrl(url);
    if (!parsed.endpoint)
        return {std::nullopt, parsed.error};
    MqttConnection connection;
    connection.endpoint = *parsed.endpoint;
    const MqttCredentialsRead read = CredentialsFromEnvironment();
    // The error text has to be tested, because missing credentials alone can also mean that no
    // file was named.
    if (!read.error.empty())
        return {std::nullopt, read.error};
    connection.credentials = read.credentials;
    if (connection.credentials)
        connection.credentialsPath = std::getenv("MARLO_MQTT_CREDENTIALS");
    if (const char* ca = std::getenv("MARLO_MQTT_CA"); ca && *ca) {
        // A CA file with a plain address stops the setup instead of being ignored; otherwise a
        // user who expected TLS would be connected without it.
        if (!connection.endpoint.tls)
            return {std::nullopt,
                    "MARLO_MQTT_CA names a CA file, but " + connection.endpoint.Url()
                        + " is not a TLS address (use mqtts://)"};
        connection.caFile = ca;
    }
    return {connection, ""};
}

// --- the session ------------------------------------------------------------

MqttSession::MqttSession(MqttConnection connection, std::optional<MqttWill> will, MqttSessionHooks hooks,
                         std::string subscription)
    : connection_(std::move(connection)),
      will_(std::move(will)),
      hooks_(std::move(hooks)),
      subscription_(std::move(subscription))
{
    // Needed before the first mosquitto_new. No thread exists until Start, so a session that is
    // never started can be destroyed without a join.
    InitialiseLibraryOnce();
}

MqttSession::~MqttSession()
{
    Stop();
}

// Call it once, and before Stop: assigning over a running std::thread terminates the process, and
// stopping_ is never reset. A timeout does not end the attempt; the thread goes on and may connect
// later, which the owner then learns from the hooks.
MqttStart MqttSession::Start(std::chrono::milliseconds wait, std::string& why)
{
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(stateMutex_);
    // The predicate also covers an outcome recorded before this wait began, so an early
    // notification is not lost.
    if (!stateChanged_.wait_for(lock, wait, [this] { return firstOutcome_.has_value(); })) {
        why = "the broker " + connection_.endpoint.HostAndPort() + " has not answered yet";
        return MqttStart::Unreachable;
    }
    why = firstWhy_;
    return *firstOutcome_;
}

// Must not be called from a hook, because hooks run on the network thread and it would be joining
// itself. The first call decides the farewell; a later one, such as the destructor's after an
// explicit Stop, returns at once.
void MqttSession::Stop(const std::function<void(mosquitto*)>& farewell)
{
    {
        std::lock_guard lock(stateMutex_);
        if (stopping_)
            return;
        stopping_ = true;
        farewell_ = farewell;
    }
    // Cuts short the pause between attempts. A thread inside the network loop notices the flag
    // after its current pass instead.
    stateChanged_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// The lock is held during `use`, and Attempt needs the same lock to clear the pointer before
// destroying the client, so the client cannot vanish midway. `use` must therefore be brief, must
// not keep the pointer and must not call WithClient again, as the mutex is not recursive.
bool MqttSession::WithClient(const std::function<void(mosquitto*)>& use)
{
    std::lock_guard lock(clientMutex_);
    if (!liveClient_)
        return false;
    use(liveClient_);
    return true;
}

// The thread's body: each pass spends one client from creation to destruction, then pauses. It
// ends on a stop or when Attempt returns false.
void MqttSession::Run()
{
    for (;;) {
        {
            std::lock_guard lock(stateMutex_);
            if (stopping_)
                break;
        }
        if (!Attempt()) // a first refusal, or a client that cannot be set up
            break;
        if (!SleepUnlessStopped(kMqttRetryInterval))
            break;
    }
    // Releases a Start that is still waiting when the thread is stopped early. If an outcome is
    // already recorded, this call changes nothing.
    SetOutcome(MqttStart::Unreachable, "stopped before the broker answered");
}

bool MqttSession::SleepUnlessStopped(std::chrono::milliseconds time)
{
    std::unique_lock lock(stateMutex_);
    // wait_for returns the predicate's value, so a full pause gives true and a stop gives false. A
    // notification meant for Start does not shorten the pause, since stopping_ is still false.
    return !stateChanged_.wait_for(lock, time, [this] { return stopping_; });
}

// A non-empty `why` is the failure flag for the whole setup, so the caller must pass it in empty.
// Everything is set before connecting: the credentials and the will travel in the MQTT CONNECT
// packet and cannot be added to a connection already made.
mosquitto* MqttSession::NewClient(std::string& why)
{
    mosquitto* client = mosquitto_new(nullptr, true, this); // a fresh identity, a clean session
    if (!client) {
        why = "the MQTT client cannot be made: " + SystemError(errno);
        return nullptr;
    }
    // Publishing comes from other threads; this thread runs the loop.
    mosquitto_threaded_set(client, true);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A command goes out at once: without this, a publish that follows one
    // the broker does not answer (an event, QoS 0) waits for the broker's
    // delayed TCP acknowledgement, up to 40 ms.
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client, OnConnectTrampoline);
    mosquitto_disconnect_callback_set(client, OnDisconnectTrampoline);
    mosquitto_publish_callback_set(client, OnPublishTrampoline);
    mosquitto_message_callback_set(client, OnMessageTrampoline);
    mosquitto_log_callback_set(client, OnLogTrampoline);
    int rc = MOSQ_ERR_SUCCESS;
    if (connection_.credentials)
        rc = mosquitto_username_pw_set(client, connection_.credentials->user.c_str(),
                                       connection_.credentials->password.c_str());
    // Skipped when the credentials could not be set, so that rc keeps the first error. The last
    // two arguments make the will QoS 1 and retained.
    if (rc == MOSQ_ERR_SUCCESS && will_)
        rc = mosquitto_will_set(client, will_->topic.c_str(), static_cast<int>(will_->payload.size()),
                                will_->payload.data(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        why = "the MQTT client cannot be set up: " + LibraryError(rc);
    } else if (connection_.endpoint.tls && !connection_.caFile.empty()) {
        // Tested first so that a missing or unreadable file is reported with the system's own
        // reason.
        if (access(connection_.caFile.c_str(), R_OK) != 0)
            why = "the CA file " + connection_.caFile + " (MARLO_MQTT_CA) cannot be read: " + SystemError(errno);
        else if ((rc = mosquitto_tls_set(client, connection_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr)))
            why = "the CA file " + connection_.caFile + " (MARLO_MQTT_CA) cannot be used: " + LibraryError(rc);
    } else if (connection_.endpoint.tls) {
        // The system's CA store; the host name is checked against the certificate either way.
        if ((rc = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1)))
            why = "TLS cannot be set up: " + LibraryError(rc);
    }
    if (!why.empty()) {
        mosquitto_destroy(client);
        return nullptr;
    }
    return client;
}

// Runs one client through its whole life. Returns true when Run should pause and try again, false
// when the session is over.
bool MqttSession::Attempt()
{
    std::string why;
    mosquitto* client = NewClient(why);
    if (!client) {
        SetOutcome(MqttStart::Failed, why);
        return false;
    }
    {
        // Clears what the previous client's callbacks left behind, so that AfterConnection judges
        // this attempt alone. The lock is dropped before the library is called, since its
        // callbacks take the same mutex on this thread.
        std::lock_guard lock(stateMutex_);
        accepted_ = false;
        refusal_ = 0;
        disconnectCode_ = MOSQ_ERR_SUCCESS;
        lastLibraryError_.clear();
    }
    const MqttEndpoint& endpoint = connection_.endpoint;
    const int rc = mosquitto_connect_async(client, endpoint.host.c_str(), endpoint.port, kMqttKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) { // the TLS handshake may already have failed here
        std::string reason = rc == MOSQ_ERR_EAI ? "the host name cannot be resolved" : LibraryError(rc);
        {
            std::lock_guard lock(stateMutex_);
            if (!lastLibraryError_.empty())
                reason = lastLibraryError_;
        }
        mosquitto_destroy(client);
        return AfterConnection(rc, reason);
    }
    {
        std::lock_guard lock(clientMutex_);
        liveClient_ = client;
    }
    const int loopRc = LoopUntilEnd(client);
    {
        std::lock_guard lock(clientMutex_); // waits for a publish under way
        liveClient_ = nullptr;
    }
    std::string reason;
    {
        std::lock_guard lock(stateMutex_);
        // The code given to the disconnect callback is preferred to the loop's return code, and an
        // error line logged by the library is preferred to both, as it says more than a code's
        // general text.
        const int code = disconnectCode_ != MOSQ_ERR_SUCCESS ? disconnectCode_ : loopRc;
        reason = !lastLibraryError_.empty() ? lastLibraryError_ : LibraryError(code);
    }
    mosquitto_destroy(client); // with whatever it still held: nothing old is sent again
    return AfterConnection(loopRc, reason);
}

// The flags are copied and the lock released before mosquitto_loop, which runs the callbacks on
// this very thread; holding the mutex across it would deadlock in OnConnect or OnLog.
int MqttSession::LoopUntilEnd(mosquitto* client)
{
    for (;;) {
        bool stop = false;
        bool accepted = false;
        {
            std::lock_guard lock(stateMutex_);
            stop = stopping_;
            accepted = accepted_;
        }
        if (stop) {
            // Before the broker has accepted the connection there is nobody to say goodbye to, so
            // the client is dropped without a farewell.
            if (accepted)
                SayGoodbye(client);
            return MOSQ_ERR_SUCCESS;
        }
        const int rc = mosquitto_loop(client, kLoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            return rc;
    }
}

void MqttSession::SayGoodbye(mosquitto* client)
{
    // Copied out so that the farewell runs unlocked: its publishes may make the library log, and
    // OnLog takes stateMutex_.
    std::function<void(mosquitto*)> farewell;
    {
        std::lock_guard lock(stateMutex_);
        farewell = farewell_;
    }
    if (farewell)
        farewell(client);
    // The disconnection is queued behind what the farewell published.
    mosquitto_disconnect(client);
    const auto deadline = Clock::now() + kGoodbyeTime;
    // The socket turns negative once the disconnection has gone out, which normally ends the wait
    // early. With passes of at most 100 ms, a stuck link holds Stop up only slightly beyond the
    // one second.
    while (Clock::now() < deadline && mosquitto_socket(client) >= 0)
        if (mosquitto_loop(client, kLoopTimeoutMs, 1) != MOSQ_ERR_SUCCESS)
            break;
}

// After one client's end: what to tell, and whether to try again.
bool MqttSession::AfterConnection(int rc, const std::string& reason)
{
    bool accepted = false;
    int refusal = 0;
    bool first = false;
    {
        std::lock_guard lock(stateMutex_);
        // An end that was asked for is not a loss: after Stop neither the disconnected hook nor a
        // report is issued.
        if (stopping_)
            return false;
        accepted = accepted_;
        refusal = refusal_;
        first = !firstOutcome_.has_value();
    }
    const std::string broker = "the broker " + connection_.endpoint.HostAndPort();
    // Tested before the TLS case, so a TLS error on a connection that had been accepted counts as
    // a lost link and is retried.
    if (accepted) {
        if (hooks_.disconnected)
            hooks_.disconnected();
        Report("connection to " + broker + " lost (" + reason + "); trying again every second");
        return true;
    }
    if (refusal != 0 || rc == MOSQ_ERR_TLS) {
        std::string text = refusal != 0 ? RefusalText(refusal) : "TLS with " + broker + " failed: " + reason;
        // A refusal ends the session only while no outcome is recorded. If the broker was
        // unreachable at first and refuses later, the refusal is reported and the attempts go on.
        if (first) {
            SetOutcome(MqttStart::Refused, text);
            return false;
        }
        Report(text + "; trying again every second");
        return true;
    }
    const std::string text = broker + " is unreachable (" + reason + "); trying again every second";
    Report(text);
    SetOutcome(MqttStart::Unreachable, text);
    return true;
}

std::string MqttSession::RefusalText(int code) const
{
    const std::string broker = "the broker " + connection_.endpoint.HostAndPort();
    const std::string file = connection_.credentials ? " (from " + connection_.credentialsPath + ")" : "";
    switch (code) {
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
    case CONNACK_REFUSED_NOT_AUTHORIZED: // what mosquitto answers to a wrong password or none
        // The same codes need different advice: without credentials the user is told how to supply
        // them, with credentials which file was refused.
        if (!connection_.credentials)
            return broker
                + " wants a user name and password: name a private file holding them in "
                  "MARLO_MQTT_CREDENTIALS";
        return broker + " refused the user name or password" + file;
    default:
        return broker + " refused the connection: " + mosquitto_connack_string(code);
    }
}

void MqttSession::SetOutcome(MqttStart outcome, const std::string& why)
{
    {
        std::lock_guard lock(stateMutex_);
        // The first outcome wins. After Unreachable, a later Connected is ignored here and reaches
        // the owner through the connected hook.
        if (firstOutcome_)
            return;
        firstOutcome_ = outcome;
        firstWhy_ = why;
    }
    stateChanged_.notify_all();
}

// Takes stateMutex_ itself, so callers must not hold it. The hook is called after the lock is
// released and may therefore use the session's other methods.
void MqttSession::Report(const std::string& text)
{
    {
        std::lock_guard lock(stateMutex_);
        if (text == lastReport_)
            return; // the same state on every attempt is told once
        lastReport_ = text;
    }
    if (hooks_.report)
        hooks_.report(text);
}

void MqttSession::OnConnect(mosquitto* client, int code)
{
    // A refusal is only noted here; AfterConnection acts on it once the loop has ended.
    if (code != 0) {
        std::lock_guard lock(stateMutex_);
        refusal_ = code;
        return;
    }
    bool again = false;
    bool toldAway = false;
    {
        std::lock_guard lock(stateMutex_);
        accepted_ = true;
        again = everConnected_;
        everConnected_ = true;
        // Read before the clearing, it tells whether the user has heard of trouble; a first
        // connection that succeeds straight away is not reported. Clearing lets the next outage be
        // told again even when its text is the same.
        toldAway = !lastReport_.empty();
        lastReport_.clear();
    }
    if (again)
        Report("connected again to the broker " + connection_.endpoint.HostAndPort());
    else if (toldAway) // unreachable at start
        Report("connected to the broker " + connection_.endpoint.HostAndPort());
    // Repeated on every connection because each client starts a clean session, for which the
    // broker remembers no subscriptions.
    if (!subscription_.empty())
        if (const int rc = mosquitto_subscribe(client, nullptr, subscription_.c_str(), 1); rc != MOSQ_ERR_SUCCESS)
            Report("the topic " + subscription_ + " cannot be subscribed to: " + LibraryError(rc));
    if (hooks_.connected)
        hooks_.connected(client);
    // Last: once Start returns, the owner's hook has seen the connection.
    SetOutcome(MqttStart::Connected, "");
}

void MqttSession::OnDisconnect(int code)
{
    std::lock_guard lock(stateMutex_);
    // Keeps the first non-zero code, so a later callback for the same client cannot hide the
    // original cause.
    if (disconnectCode_ == MOSQ_ERR_SUCCESS)
        disconnectCode_ = code;
}

void MqttSession::OnPublish(int messageId)
{
    // For QoS 1 this means the broker has acknowledged the message; for QoS 0 the library calls it
    // once the message is sent, which confirms nothing about delivery.
    if (hooks_.published)
        hooks_.published(messageId);
}

void MqttSession::OnMessage(const std::string& topic, const std::string& payload)
{
    if (hooks_.message)
        hooks_.message(topic, payload);
}

void MqttSession::OnLog(int level, const char* text)
{
    // The level is a bit mask, hence the bitwise test. Only error lines are kept, and the latest
    // replaces the one before.
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    // Since the library can log from within its calls, no code may call into it while holding
    // stateMutex_.
    std::lock_guard lock(stateMutex_);
    lastLibraryError_ = text;
}

} // namespace port
