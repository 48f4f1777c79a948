// marlo-listen's command line.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace listener {

struct ListenerOptions {
    QString config; // --config FILE; empty: the panel's own config.ini
    QString input; // --input NAME; empty: the default input
    bool listInputs = false; // --list-inputs
    std::optional<QString> port; // --port SELECTION; else MARLO_PORT
    bool once = false; // --once
    QString events; // --events FILE; empty: standard output
    bool verbose = false; // --verbose: the cycle's lines on standard error
    // The listening words, winning over listening.ini (an empty word given: none).
    std::optional<QString> armingWord; // --arming-word WORD
    std::optional<double> armingWindowS; // --arming-window SECONDS
    std::optional<QString> stopWord; // --stop-word WORD
    std::optional<QString> sleepWord; // --sleep-word WORD
    std::optional<QString> wakeWord; // --wake-word WORD
};

struct ParsedOptions {
    std::optional<ListenerOptions> options; // nullopt: `message` says why (or --help/--version)
    QString message;
    bool helpOrVersion = false;
};

// `arguments` with the program's name first, as QCoreApplication::arguments() gives them.
ParsedOptions ParseListenerOptions(const QStringList& arguments);

} // namespace listener
