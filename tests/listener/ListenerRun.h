// marlo-listen run by a test as a user runs it: its own folder with
// config.ini, the events file, the simulated port or a serial link, a
// private TMPDIR, no display. The events are read back and each line is
// checked against the schema.
#pragma once

#include "listening/ListeningEvents.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ListenerRun {
    TempDir work;
    TempDir portDir;
    TempDir engineTemp; // the listener's TMPDIR: empty again after it ends
    QProcess process;
    std::string events = work / "events.jsonl";
    std::string stderrText;
    // A copy in the test's folder: its output.wav is kept beside it, as the
    // panel's folder rules say, away from other tests running meanwhile.
    std::string program = Copied(MARLO_LISTEN, work / "marlo-listen");

    static std::string Copied(const std::string& from, const std::string& to)
    {
        std::filesystem::copy_file(from, to);
        return to;
    }

    // config.ini naming `engine`, `dictionary`, and the listening recordings' voice commands.
    void Configure(const std::string& engine, const std::string& dictionary, const std::string& commands)
    {
        std::ofstream(work / "output.txt");
        std::ifstream source(commands, std::ios::binary);
        std::ofstream(work / "commandes.txt", std::ios::binary) << source.rdbuf();
        std::ofstream(work / "config.ini", std::ios::binary) << engine << "\r\n"
                                                             << dictionary << "\r\n"
                                                             << (work / "output.txt") << "\r\n"
                                                             << (work / "commandes.txt") << "\r\n"
                                                             << "378\r\n";
    }

    QProcessEnvironment Environment(const std::string& portSelection) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("MARLO_PORT", QString::fromStdString(portSelection));
        environment.insert("TMPDIR", QString::fromStdString(engineTemp.path()));
        return environment;
    }

    void Start(const std::string& portSelection, QStringList extra = {})
    {
        process.setProcessEnvironment(Environment(portSelection));
        process.setWorkingDirectory(QString::fromStdString(work.path()));
        process.setStandardInputFile(QProcess::nullDevice());
        QStringList arguments {"--config", QString::fromStdString(work / "config.ini"), "--events",
                               QString::fromStdString(events), "--verbose"};
        process.start(QString::fromStdString(program), arguments + extra);
        ASSERT_TRUE(process.waitForStarted());
    }
    std::string SimulatedPort() const { return "sim:" + portDir.path(); }
    std::string PortFile() const { return portDir / "port-0378"; }

    // Every event line so far, each checked against the schema.
    std::vector<QJsonObject> Events() const
    {
        std::vector<QJsonObject> objects;
        std::ifstream file(events, std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            EXPECT_EQ(listening::EventLineError(QByteArray::fromStdString(line)), QString()) << line;
            objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        }
        return objects;
    }
    std::vector<QJsonObject> Events(const char* kind) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject& object : Events())
            if (object.value("event").toString() == kind)
                found.push_back(object);
        return found;
    }
    // Standard error so far.
    const std::string& Errors()
    {
        stderrText += process.readAllStandardError().toStdString();
        return stderrText;
    }

    // Ends it with `signal`; its exit code, nullopt when it had to be killed.
    std::optional<int> End(int signal = SIGTERM, int waitMs = 10000)
    {
        if (process.state() == QProcess::NotRunning)
            return process.exitCode();
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        Errors();
        return process.exitStatus() == QProcess::NormalExit ? std::optional(process.exitCode()) : std::nullopt;
    }
    ~ListenerRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Waits, the events going on, until `done` or `ms` have passed; true when done.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return done();
}
