#include "listener/ListenerOptions.h"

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
    parser.addOptions({config, input, listInputs, port, once, events, verbose});
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    ParsedOptions parsed;
    if (!parser.parse(arguments)) {
        parsed.message = parser.errorText();
        return parsed;
    }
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
    options.config = parser.value(config);
    options.input = parser.value(input);
    options.listInputs = parser.isSet(listInputs);
    if (parser.isSet(port))
        options.port = parser.value(port);
    options.once = parser.isSet(once);
    options.events = parser.value(events);
    options.verbose = parser.isSet(verbose);
    for (const QCommandLineOption* named : {&config, &events, &input})
        if (parser.isSet(*named) && parser.value(*named).isEmpty()) {
            parsed.message = QStringLiteral("--") + named->names().front() + QStringLiteral(" needs a value");
            return parsed;
        }
    parsed.options = options;
    return parsed;
}

} // namespace listener
