#include "robot-simulator/PortWatcher.h"

#include "contracts/SimulatedPortPath.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace robot_simulator {

namespace {

// Everything that can change what the file holds, seen from its directory.
constexpr uint32_t kChildEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The directory itself going away ends the watch.
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// While the directory cannot be watched, try again now and then (no busy wait).
constexpr int kRetryMilliseconds = 1000;

// The folder named (its missing parents made first), or the default one.
contracts::SimulatedPortFolderOpening OpenFolder(const QString& given)
{
    if (given.isEmpty())
        return contracts::OpenDefaultSimulatedPortFolder();
    const std::string path = QFile::encodeName(given).toStdString();
    if (const std::string failure = contracts::MakeParentFolders(path); !failure.empty())
        return {-1, path, failure};
    return contracts::OpenSimulatedPortFolder(path);
}

} // namespace

PortWatcher::PortWatcher(const QString& directory, const QString& fileName, QObject* parent)
    : QObject(parent),
      givenDirectory_(directory),
      directory_(directory),
      fileName_(QFile::encodeName(fileName))
{
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryMilliseconds);
    connect(&retryTimer_, &QTimer::timeout, this, &PortWatcher::startWatching);

    startWatching();
}

PortWatcher::~PortWatcher()
{
    delete notifier_;
    if (inotifyFd_ >= 0)
        close(inotifyFd_);
}

bool PortWatcher::openInotify()
{
    if (inotifyFd_ >= 0)
        return true;
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0)
        return false;
    notifier_ = new QSocketNotifier(inotifyFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatcher::onInotifyReadable);
    return true;
}

void PortWatcher::startWatching()
{
    if (watch_ >= 0)
        return;
    if (!openInotify()) // out of inotify instances, for one
        return retryLater(QString::fromLocal8Bit(std::strerror(errno)));
    const contracts::SimulatedPortFolderOpening folder = OpenFolder(givenDirectory_);
    directory_ = QFile::decodeName(QByteArray::fromStdString(folder.path));
    if (folder.fd < 0)
        return retryLater(QFile::decodeName(QByteArray::fromStdString(folder.refusal)));
    // Not held open: a folder removed must end the watch (an open descriptor
    // would keep it alive). Each read takes the folder by the rule again.
    close(folder.fd);
    watch_ = inotify_add_watch(inotifyFd_, folder.path.c_str(), kChildEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch_ < 0)
        return retryLater(QFile::decodeName(QByteArray::fromStdString(folder.path)) + QStringLiteral(" : ")
                          + QString::fromLocal8Bit(std::strerror(errno)));
    lastError_.clear();
    emit watchStateChanged();
    // The file may have been written before the watch stood.
    emit portFileTouched();
}

void PortWatcher::retryLater(const QString& reason)
{
    lastError_ = reason;
    retryTimer_.start();
    emit watchStateChanged();
}

void PortWatcher::stopWatching()
{
    if (watch_ >= 0)
        inotify_rm_watch(inotifyFd_, watch_); // fails harmlessly when already gone
    watch_ = -1;
    retryLater(directory_ + QStringLiteral(" : le dossier du port a disparu"));
    emit portFileTouched();
}

void PortWatcher::onInotifyReadable()
{
    alignas(inotify_event) char buffer[4096];
    bool touched = false;
    bool lost = false;
    for (;;) {
        const ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
        if (length <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                touched = true; // events were dropped; one of them may have been a write
                continue;
            }
            if (event->wd != watch_)
                continue; // a watch already given up
            if (event->mask & kSelfGone) {
                lost = true;
                continue;
            }
            if (event->len > 0 && std::strcmp(event->name, fileName_.constData()) == 0)
                touched = true;
        }
    }
    if (lost)
        stopWatching(); // also reports the file as touched
    else if (touched)
        emit portFileTouched();
}

} // namespace robot_simulator
