#include "platform/port/SerialBackend.h"

#include <QSerialPort>
#include <QThread>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include <poll.h>

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWriteTimeoutMs = 1000;
// How often an idle link looks for a hang-up.
constexpr std::chrono::milliseconds kHangUpWatch {100};

SerialLineParse Wrong(const std::string& text, const std::string& why)
{
    return {std::nullopt,
            "serial selection '" + text + "': " + why + " (use DEVICE or DEVICE@BAUD, e.g. /dev/ttyUSB0@115200)"};
}

// The tty, owned by the link's own thread: it is opened, written and closed
// there only, so that no write blocks the caller (the panel's UI thread).
class SerialLink {
public:
    SerialLink(SerialLine line, std::chrono::milliseconds settleTime) : line_(std::move(line)), settleTime_(settleTime)
    {
    }

    // Starts the thread and waits for the tty to be opened; "" or the reason.
    std::string Start()
    {
        std::promise<std::string> opened;
        std::future<std::string> result = opened.get_future();
        thread_.reset(QThread::create([this, &opened] { Run(opened); }));
        thread_->start();
        std::string error = result.get();
        if (!error.empty())
            thread_->wait();
        return error;
    }

    // Sends what is still held (after the rest of the settle time), then
    // closes the tty.
    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_->wait();
    }

    // False once the link has failed (the device went away).
    bool Send(uint8_t value)
    {
        {
            std::lock_guard lock(mutex_);
            if (!failure_.empty())
                return false;
            if (Clock::now() < settled_) // the board does not listen yet: keep the latest only
                queue_.clear();
            queue_.push_back(value);
        }
        wake_.notify_one();
        return true;
    }

private:
    void Run(std::promise<std::string>& opened)
    {
        QSerialPort tty;
        if (std::string error = Open(tty); !error.empty()) {
            opened.set_value(error);
            return;
        }
        settled_ = Clock::now() + settleTime_;
        opened.set_value(""); // publishes settled_ to the writers

        std::unique_lock lock(mutex_);
        // Nothing is sent during the settle time; a stop with nothing held
        // need not wait it out, one with a byte held does.
        wake_.wait_until(lock, settled_, [this] { return stopping_ && queue_.empty(); });
        for (;;) {
            // While idle, the tty is watched for a hang-up (the adapter
            // unplugged), so that the next write fails instead of being
            // taken for sent.
            const auto work = [this] { return stopping_ || !queue_.empty(); };
            while (!wake_.wait_for(lock, kHangUpWatch, work))
                if (failure_.empty() && HungUp(tty))
                    failure_ = "serial " + line_.device + " hung up (the device went away)";
            while (!queue_.empty() && failure_.empty()) {
                const char byte = static_cast<char>(queue_.front());
                queue_.pop_front();
                lock.unlock();
                const bool sent = Write(tty, byte);
                lock.lock();
                if (!sent && failure_.empty())
                    failure_ = tty.errorString().toStdString();
            }
            queue_.clear(); // empty unless the device has gone: nothing more can be sent
            if (stopping_)
                break;
        }
        lock.unlock();
        tty.close();
    }

    std::string Open(QSerialPort& tty)
    {
        tty.setPortName(QString::fromStdString(line_.device));
        if (!tty.open(QIODevice::WriteOnly))
            return Failure(tty, "cannot be opened");
        if (!tty.setBaudRate(line_.baud) || !tty.setDataBits(QSerialPort::Data8)
            || !tty.setParity(QSerialPort::NoParity) || !tty.setStopBits(QSerialPort::OneStop)
            || !tty.setFlowControl(QSerialPort::NoFlowControl)) {
            std::string error = Failure(tty, "cannot be set to " + std::to_string(line_.baud) + " baud 8N1");
            tty.close();
            return error;
        }
        return "";
    }

    std::string Failure(const QSerialPort& tty, const std::string& what) const
    {
        std::string text = "serial " + line_.device + " " + what + ": " + tty.errorString().toStdString();
        if (tty.error() == QSerialPort::PermissionError)
            text += " (is the user in the group of the tty, usually dialout?)";
        return text;
    }

    static bool HungUp(QSerialPort& tty)
    {
        pollfd watched {static_cast<int>(tty.handle()), 0, 0};
        return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    static bool Write(QSerialPort& tty, char byte)
    {
        if (tty.write(&byte, 1) != 1)
            return false;
        while (tty.bytesToWrite() > 0)
            if (!tty.waitForBytesWritten(kWriteTimeoutMs))
                return false;
        return true;
    }

    const SerialLine line_;
    const std::chrono::milliseconds settleTime_;
    std::unique_ptr<QThread> thread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point settled_; // set before the opener returns
    std::deque<uint8_t> queue_; // bytes written, not yet sent
    bool stopping_ = false;
    std::string failure_; // set once a send has failed
};

class SerialPort final : public PortBackend {
public:
    SerialPort(std::unique_ptr<SerialLink> link, uint16_t address, SerialLine line)
        : link_(std::move(link)),
          address_(address),
          line_(std::move(line))
    {
    }
    ~SerialPort() override { link_->Stop(); }

    std::string Description() const override
    {
        return "serial " + line_.device + " at " + std::to_string(line_.baud) + " baud";
    }

    // The link cannot be read back: the last byte written stands for it.
    bool Read(uint16_t address, uint8_t& value) override
    {
        if (address != address_)
            return false;
        value = lastWritten_;
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        if (address != address_)
            return false;
        lastWritten_ = value;
        return link_->Send(value);
    }

private:
    std::unique_ptr<SerialLink> link_;
    uint16_t address_;
    SerialLine line_;
    uint8_t lastWritten_ = 0;
};

} // namespace

SerialLineParse ParseSerialLine(const std::string& text)
{
    SerialLine line;
    const auto at = text.rfind('@');
    line.device = text.substr(0, at);
    if (line.device.empty())
        return Wrong(text, "no device");
    if (at != std::string::npos) {
        const std::string_view baud = std::string_view(text).substr(at + 1);
        const auto [end, error] = std::from_chars(baud.data(), baud.data() + baud.size(), line.baud, 10);
        if (baud.empty() || error != std::errc() || end != baud.data() + baud.size() || line.baud <= 0)
            return Wrong(text, "'" + std::string(baud) + "' is not a baud rate");
    }
    return {line, ""};
}

OpenResult OpenSerialPortSettling(uint16_t address, const std::string& device, std::chrono::milliseconds settleTime)
{
    const SerialLineParse parsed = ParseSerialLine(device);
    if (!parsed.line)
        return {nullptr, parsed.error};
    auto link = std::make_unique<SerialLink>(*parsed.line, settleTime);
    if (std::string error = link->Start(); !error.empty())
        return {nullptr, error};
    return {std::make_unique<SerialPort>(std::move(link), address, *parsed.line), ""};
}

OpenResult OpenSerialPort(uint16_t address, const std::string& device)
{
    return OpenSerialPortSettling(address, device, kSerialSettleTime);
}

} // namespace port
