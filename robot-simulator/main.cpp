// RobotSimulator: shows the simulated port of the panel Marlo and a
// two-wheeled robot driven by its data lines.
#include "robot-simulator/Form1.h"
#include "robot-simulator/PortFile.h"
#include "contracts/SimulatedPortPath.h"
#include "platform/gui/DesktopProgram.h"

#ifdef ROBOT_SIMULATOR_WITH_MQTT
#include "platform/port/MqttLink.h"
#endif

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace robot_simulator;

namespace {

// The default folders, for the help text.
QString DefaultFolders()
{
    // Built from this process's environment, so the help text lists the folders that apply to this
    // run.
    QStringList folders;
    for (const std::string& folder :
         contracts::SimulatedPortFolders(contracts::SimulatedPortEnvironmentOfThisProcess()))
        folders << QString::fromStdString(folder);
    return folders.join(QStringLiteral(", "));
}

} // namespace

// Checks the command line completely before any window exists. A usage error prints one line on
// stderr and returns 2; otherwise the result is that of the event loop. The choices gathered in
// `settings` are the window's only input from here.
int main(int argc, char* argv[])
{
    // Must come before the parser's process(app) and before any widget; it also takes Qt's own
    // options out of the arguments.
    QApplication app(argc, argv);
    SetUpDesktopProgram(QStringLiteral("RobotSimulator"), QStringLiteral("robot-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulateur de robot : montre les huit lignes de données du port simulé de Marlo "
                       "et un robot à deux roues qui les suit."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("adresse"),
                                 QStringLiteral("Adresse du port en hexadécimal, comme dans la configuration "
                                                "de Marlo (378 par défaut)."),
                                 QStringLiteral("[adresse]"));
    // Short and long names for one option; the %1 in its description is filled in on every start,
    // not only when help is asked for.
    const QCommandLineOption directoryOption(
        QStringList {QStringLiteral("d"), QStringLiteral("dossier")},
        QStringLiteral("Dossier des fichiers du port simulé, à vous seul (par défaut le premier utilisable de : %1).")
            .arg(DefaultFolders()),
        QStringLiteral("dossier"));
    parser.addOption(directoryOption);
    const QCommandLineOption mqttOption(
        QStringLiteral("mqtt"),
        QStringLiteral("Suit le topic MQTT d'un robot au lieu du port simulé : mqtt://HOTE[:PORT]/TOPIC ou "
                       "mqtts://... (identifiants dans le fichier nommé par MARLO_MQTT_CREDENTIALS, autorité de "
                       "certification dans MARLO_MQTT_CA)."),
        QStringLiteral("url"));
    parser.addOption(mqttOption);
    // Does not return for --help or an unknown option: Qt prints its text and exits the process
    // itself.
    parser.process(app);

    // What is left once options and their values are taken out, so the value after -d is not
    // counted as an address.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "RobotSimulator : une seule adresse est attendue.\n");
        return 2;
    }
    Form1::Settings settings;
    // Without an address, portAddress keeps the default that Settings gives it.
    if (!positional.isEmpty()) {
        // The result is tested before it is dereferenced, so text that does not parse ends the
        // program instead of falling back to the default port.
        const auto address = ParsePortAddress(positional.front().toStdString());
        if (!address) {
            std::fprintf(stderr,
                         "RobotSimulator : adresse de port invalide « %s » (chiffres hexadécimaux, "
                         "au plus FFFF, par exemple 378).\n",
                         positional.front().toLocal8Bit().constData());
            return 2;
        }
        settings.portAddress = *address;
    }
    if (parser.isSet(directoryOption))
        settings.portDirectory = parser.value(directoryOption);
    // MQTT replaces the simulated port, so combining it with a folder or an address is refused
    // rather than one of them being silently ignored.
    if (parser.isSet(mqttOption)) {
        if (parser.isSet(directoryOption) || !positional.isEmpty()) {
            std::fprintf(stderr, "RobotSimulator : --mqtt suit un topic, sans adresse ni dossier de port.\n");
            return 2;
        }
#ifdef ROBOT_SIMULATOR_WITH_MQTT
        // Turns the URL into a connection here so that a bad setup is reported on the terminal,
        // with the reason from `setup.error`, before the window opens.
        const port::MqttConnectionSetup setup =
            port::MqttConnectionFromEnvironment(parser.value(mqttOption).toStdString());
        if (!setup.connection) {
            std::fprintf(stderr, "RobotSimulator : %s\n", setup.error.c_str());
            return 2;
        }
        // Only the URL text goes on to the window; the connection in `setup` is dropped at the end
        // of this block.
        settings.mqttUrl = parser.value(mqttOption);
#else
        // The option is declared in both builds, so without MQTT support the user gets this
        // explanation instead of Qt's unknown-option error.
        std::fprintf(stderr,
                     "RobotSimulator : --mqtt n'est pas disponible, ce programme a été construit sans "
                     "libmosquitto (option VOICEROBOT_PORT_MQTT).\n");
        return 2;
#endif
    }

    // Lives on main's stack and is declared after `app`, so it outlasts the event loop and is
    // destroyed before the application object, as Qt requires of widgets.
    Form1 window(settings);
    window.show();
    return app.exec();
}
