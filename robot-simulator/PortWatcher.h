// Tells when the port file may have changed, through inotify on its directory:
// one watch sees the file created, written in place, replaced, renamed or
// deleted, by any process, without polling. The directory is watched only
// when it passes the folder rule of contracts/SimulatedPortPath.h (this
// user's own, writable by nobody else, no link).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace robot_simulator {

class PortWatcher : public QObject {
    Q_OBJECT
public:
    // An empty `directory` is the default folder, sought again at each try.
    PortWatcher(const QString& directory, const QString& fileName, QObject* parent = nullptr);
    ~PortWatcher() override;

    // True while the directory is watched; false while waiting to retry
    // (the directory could not be made, was refused or went away).
    bool isWatching() const { return watch_ >= 0; }
    QString lastError() const { return lastError_; }
    // The folder watched, or the one last tried.
    QString directory() const { return directory_; }

signals:
    // The file may hold a new byte, or may have appeared or gone: read it again.
    void portFileTouched();
    // The watch was lost or (re)established; isWatching() tells which.
    void watchStateChanged();

private:
    bool openInotify();
    void startWatching();
    void stopWatching();
    void retryLater(const QString& reason);
    void onInotifyReadable();

    QString givenDirectory_; // empty: the default folder
    QString directory_;
    QByteArray fileName_;
    int inotifyFd_ = -1;
    int watch_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retryTimer_;
    QString lastError_;
};

} // namespace robot_simulator
