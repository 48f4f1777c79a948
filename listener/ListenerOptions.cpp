/*
 * Turns the command line into a ParsedOptions and leaves printing and exiting to the caller. The
 * stages run in a fixed order, and the first one that objects returns with its message: syntax,
 * help or version, stray arguments, empty values, then the listening settings. Words and the
 * arming window go through the same contract checks as the settings file, so both sources accept
 * the same values. Options are handed over only after all stages have passed.
 */
#include "listener/ListenerOptions.h"

#include "contracts/ListeningSettings.h"

#include <QCommandLineParser>

namespace listener {

ParsedOptions ParseListenerOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Listens on the sound input and writes each recognised voice command's byte to the robot's port;\n"
        "one JSON line per utterance on standard output."));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The config.ini to read."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption input(QStringLiteral("input"), QStringLiteral("The sound input to listen on."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption listInputs(QStringLiteral("list-inputs"), QStringLiteral("List the sound inputs."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The port backend (as MARLO_PORT: auto, sim, serial:DEVICE, ...)."),
                                  QStringLiteral("SELECTION"));
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("End after the first utterance."));
    const QCommandLineOption events(QStringLiteral("events"),
                                    QStringLiteral("Append the events to FILE instead of standard output."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print each step of the cycle on standard error."));
    const QCommandLineOption armingWord(QStringLiteral("arming-word"),
                                        QStringLiteral("Commands are sent only in a window after WORD."),
                                        QStringLiteral("WORD"));
    const QCommandLineOption armingWindow(QStringLiteral("arming-window"),
                                          QStringLiteral("The arming window, in seconds (5)."),
                                          QStringLiteral("SECONDS"));
    const QCommandLineOption stopWord(QStringLiteral("stop-word"), QStringLiteral("WORD is sent in every state."),
                                      QStringLiteral("WORD"));
    const QCommandLineOption sleepWord(QStringLiteral("sleep-word"),
                                       QStringLiteral("After WORD nothing is sent (but stop) until the wake word."),
                                       QStringLiteral("WORD"));
    const QCommandLineOption wakeWord(QStringLiteral("wake-word"), QStringLiteral("WORD ends the sleep."),
                                      QStringLiteral("WORD"));
    parser.addOptions({config, input, listInputs, port, once, events, verbose, armingWord, armingWindow, stopWord,
                       sleepWord, wakeWord});
    // Both options are kept because parse does not act on them; the code below has to ask for them
    // itself.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    ParsedOptions parsed;
    // parse, unlike process, neither prints nor ends the program on a mistake. It takes the first
    // entry of the list as the program's name and skips it.
    if (!parser.parse(arguments)) {
        parsed.message = parser.errorText();
        return parsed;
    }
    // Tested before the stray arguments, so --help followed by an extra word still shows the help.
    // With both options set, help wins.
    if (parser.isSet(help) || parser.isSet(version)) {
        parsed.helpOrVersion = true;
        parsed.message = parser.isSet(help) ? parser.helpText() : QStringLiteral("marlo-listen ") + MARLO_VERSION;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.message = QStringLiteral("unexpected argument '") + parser.positionalArguments().front() + u'\'';
        return parsed;
    }
    ListenerOptions options;
    // value gives an empty string for an option that is absent, and for config, input and events
    // the listener reads empty as not given.
    options.config = parser.value(config);
    options.input = parser.value(input);
    options.listInputs = parser.isSet(listInputs);
    // Kept apart from an empty value: the listener turns to the environment's selection only when
    // this has no value.
    if (parser.isSet(port))
        options.port = parser.value(port);
    options.once = parser.isSet(once);
    options.events = parser.value(events);
    options.verbose = parser.isSet(verbose);
    // These three use the empty string for not given, so an explicit empty value would pass
    // unnoticed as the default. It is refused instead: --input "" gives the message "--input needs
    // a value".
    for (const QCommandLineOption* named : {&config, &events, &input})
        if (parser.isSet(*named) && parser.value(*named).isEmpty()) {
            parsed.message = QStringLiteral("--") + named->names().front() + QStringLiteral(" needs a value");
            return parsed;
        }
    // The words and the window are checked as listening.ini's values are.
    const std::pair<const QCommandLineOption*, const char*> settings[] = {
        {&armingWord, "arming_word"}, {&armingWindow, "arming_window_s"}, {&stopWord, "stop_word"},
        {&sleepWord, "sleep_word"},   {&wakeWord, "wake_word"},
    };
    // Problems are reported in the table's order, not that of the command line, and only the first
    // one.
    for (const auto& [option, key] : settings) {
        if (!parser.isSet(*option))
            continue;
        // The key in the table must equal a setting's name exactly. A key that matches none would
        // leave its option unchecked, so a renamed setting has to be renamed in the table too.
        for (const contracts::SettingKey& setting : contracts::ListeningSettingKeys())
            if (std::string_view(setting.name) == key) {
                const std::string value = parser.value(*option).toStdString();
                // An empty text means the value is accepted. Otherwise the text completes the
                // sentence "--arming-window: 'abc' is ...", so it has to read on from there.
                if (const std::string error = contracts::SettingValueError(setting, value); !error.empty()) {
                    parsed.message = QStringLiteral("--") + option->names().front() + QStringLiteral(": '")
                        + parser.value(*option) + QStringLiteral("' is ") + QString::fromStdString(error);
                    return parsed;
                }
            }
    }
    // An absent option becomes nullopt, which lets the word from listening.ini stand; a given one
    // replaces it.
    const auto word = [&](const QCommandLineOption& option) {
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    options.armingWord = word(armingWord);
    options.stopWord = word(stopWord);
    options.sleepWord = word(sleepWord);
    options.wakeWord = word(wakeWord);
    if (parser.isSet(armingWindow))
        options.armingWindowS = parser.value(armingWindow).toDouble();
    // Assigned only here, so each early return above leaves this member as it was constructed,
    // with the message set.
    parsed.options = options;
    return parsed;
}

} // namespace listener
