/*
 * Runs mosquitto as a child process for a test, with the configuration, log and keys in the test's
 * folder. Start picks a port once, writes the configuration, forks, then polls until a connection
 * succeeds, the child ends or the time is up. The process id is the shared state: above zero it
 * means a child that has not been reaped, and Kill resets it so that Start can run again on the
 * same port. Certificates are made separately and must exist before a TLS broker starts.
 */
#include "tests/support/MqttBroker.h"

#include "tests/support/RunProgram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// A broker takes well under a second to listen; this only bounds a failure.
constexpr auto kStartTimeout = 10s;

bool IsExecutable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket is closed again so that the broker can bind the number. Gives 0 on failure, which Start
// reports.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A completed connect shows that something listens on the port; the connection is closed at once
// with nothing sent.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The tool's standard error is merged into its output, so on failure `why` carries its own
// message. On success `why` is left as it was.
bool Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
         std::string& why)
{
    RunOptions options;
    options.workingDirectory = folder;
    options.mergeErrorIntoOutput = true;
    const RunResult result = RunProgram(program, arguments, options);
    if (result.exitStatus == 0)
        return true;
    why = program + " failed: " + result.out;
    return false;
}

} // namespace

std::string MosquittoProgram()
{
    for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
        if (IsExecutable(path))
            return path;
    return "";
}

bool MakeTestCertificates(const std::string& folder, TestCertificates& made, std::string& why)
{
    const std::string openssl = IsExecutable("/usr/bin/openssl") ? "/usr/bin/openssl" : "";
    if (openssl.empty()) {
        why = "openssl is not installed";
        return false;
    }
    // Filled before openssl runs, so the paths are set even when a later step fails.
    made = {folder + "/ca.crt", folder + "/server.crt", folder + "/server.key"};
    std::ofstream(folder + "/server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    // With -nodes the private keys are not encrypted, so neither openssl nor the broker stops to
    // ask for a passphrase.
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"req", "-x509"};
    ca.insert(ca.end(), ecKey.begin(), ecKey.end());
    ca.insert(ca.end(), {"-keyout", folder + "/ca.key", "-out", made.caFile, "-days", "2", "-subj", "/CN=Test CA"});
    std::vector<std::string> request = {"req"};
    request.insert(request.end(), ecKey.begin(), ecKey.end());
    request.insert(request.end(), {"-keyout", made.keyFile, "-out", folder + "/server.csr", "-subj", "/CN=localhost"});
    const std::vector<std::string> sign = {"x509",
                                           "-req",
                                           "-in",
                                           folder + "/server.csr",
                                           "-CA",
                                           made.caFile,
                                           "-CAkey",
                                           folder + "/ca.key",
                                           "-CAcreateserial",
                                           "-out",
                                           made.certFile,
                                           "-days",
                                           "2",
                                           "-extfile",
                                           folder + "/server.ext"};
    // The order matters: signing needs the CA's certificate and key from the first run and the
    // server's request from the second. The first failure stops the chain and leaves its reason in
    // `why`.
    return Run(openssl, ca, folder, why) && Run(openssl, request, folder, why) && Run(openssl, sign, folder, why);
}

MqttBroker::MqttBroker(std::string folder, Options options) : folder_(std::move(folder)), options_(std::move(options))
{
}

MqttBroker::~MqttBroker()
{
    Kill();
}

int MqttBroker::ReservePort()
{
    // A port once chosen is kept, so a URL given out before a restart stays valid. After a failure
    // the port is still 0 and the next call tries again.
    if (port_ == 0)
        port_ = FreeLoopbackPort();
    return port_;
}

std::string MqttBroker::Url(const std::string& topic) const
{
    // The port is 0 until ReservePort or Start has chosen one, so call one of them first.
    return std::string(options_.tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_) + "/" + topic;
}

// The whole log so far, over all starts in this folder, since each start appends to it. Empty when
// there is no log yet.
std::string MqttBroker::Log() const
{
    std::ifstream in(folder_ + "/mosquitto.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MqttBroker::WriteConfiguration(std::string& why)
{
    std::ofstream conf(folder_ + "/mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         // As the classroom set-up advises: no command held back by Nagle's
         // algorithm behind an event the robot has not acknowledged yet.
         << "set_tcp_nodelay " << (options_.tcpNoDelay ? "true" : "false") << "\n"
         << "log_dest stderr\n"
         << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    // Started as root, mosquitto would switch to its own user, which cannot
    // read the test's private folder.
    if (geteuid() == 0)
        conf << "user root\n";
    // The certificates are held by pointer and read at each start, so the caller must keep them
    // alive as long as the broker may be started.
    if (options_.tls)
        conf << "cafile " << options_.tls->caFile << "\ncertfile " << options_.tls->certFile << "\nkeyfile "
             << options_.tls->keyFile << "\n";
    if (options_.user.empty()) {
        conf << "allow_anonymous true\n";
    } else {
        const std::string passwords = folder_ + "/passwords";
        // A restart comes through here again, so the password file of the earlier start is cleared
        // before a new one is created.
        std::remove(passwords.c_str());
        if (!Run("/usr/bin/mosquitto_passwd", {"-b", "-c", passwords, options_.user, options_.password}, folder_, why))
            return false;
        conf << "allow_anonymous false\npassword_file " << passwords << "\n";
    }
    return static_cast<bool>(conf);
}

bool MqttBroker::Start(std::string& why)
{
    const std::string program = MosquittoProgram();
    if (program.empty()) {
        why = "mosquitto is not installed";
        return false;
    }
    // A second Start leaves a running broker and its configuration untouched.
    if (IsRunning())
        return true;
    if (ReservePort() == 0) {
        why = "no free loopback port";
        return false;
    }
    if (!WriteConfiguration(why))
        return false;
    // Both paths are built before the fork, so the child has only to open the log, redirect and
    // exec.
    const std::string conf = folder_ + "/mosquitto.conf";
    const std::string log = folder_ + "/mosquitto.log";
    pid_ = fork();
    if (pid_ == 0) {
        // O_APPEND keeps the lines of earlier starts. O_CLOEXEC drops this descriptor at exec,
        // while the dup2 copies on standard output and error stay open for the broker.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execl(program.c_str(), program.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit skips the exit handlers and stream buffers copied
        // from the test process; the parent then sees a broker that ended at start.
        _exit(127);
    }
    if (pid_ < 0) {
        why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looked at before connecting, so a broker that refused its configuration is reported at
        // once and not after the full timeout. This call also reaps the child, so the id is
        // cleared: Kill must not signal a number the system may reuse.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "mosquitto ended at start: " + Log();
            return false;
        }
        if (Accepts(port_))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    // Killed before the log is read, so that the message holds all the broker wrote and no process
    // is left behind.
    Kill();
    why = "mosquitto did not listen on port " + std::to_string(port_) + ": " + Log();
    return false;
}

void MqttBroker::Kill()
{
    // Also keeps kill from getting 0 or -1, which would signal a whole process group or every
    // process the user may signal.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // Waits until the process is gone, which leaves no zombie and means its listening socket is
    // closed before Start uses the port again.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace testsupport
