// The table of the backends built into this program, in auto's order, and
// why the others are missing.
#include "platform/port/PortAccess.h"

#ifdef PORT_WITH_FTDI
#include "platform/port/FtdiBackend.h"
#endif
#ifdef PORT_WITH_GPIO
#include "platform/port/GpioBackend.h"
#endif
#ifdef PORT_WITH_MQTT
#include "platform/port/MqttBackend.h"
#endif
#ifdef PORT_WITH_SERIAL
#include "platform/port/SerialBackend.h"
#endif

#include <iostream>

namespace port {

std::vector<BackendEntry> StandardBackends()
{
    // auto takes the first of these that opens, so sim, which needs no port hardware, stands last:
    // ahead of the others it would hide a real port.
    std::vector<BackendEntry> backends = {
        {"ppdev", true, OpenPpdevPort},
        {"io", true, OpenDirectIoPort},
        {"sim", true, OpenSimulatedPort},
    };
#ifdef PORT_WITH_FTDI
    backends.push_back({"ftdi", false, OpenFtdiPort});
#endif
#ifdef PORT_WITH_SERIAL
    backends.push_back({"serial", false, OpenSerialPort});
#endif
#ifdef PORT_WITH_GPIO
    backends.push_back({"gpio", false, OpenGpioPort});
#endif
#ifdef PORT_WITH_MQTT
    // ParseSelection() cuts the text at its first colon, so an opener gets only "//host/topic";
    // the scheme survives only in the row's name, hence a row and an opener for each.
    backends.push_back({"mqtt", false, OpenMqttPort});
    backends.push_back({"mqtts", false, OpenMqttsPort});
#endif
    return backends;
}

// The conditions mirror those in StandardBackends(), so an optional name stands in just one of the
// two tables. A new optional backend needs both branches, or its name is reported as unknown when
// not built.
std::vector<MissingBackend> BackendsNotBuilt()
{
    std::vector<MissingBackend> missing;
#ifndef PORT_WITH_FTDI
    missing.push_back({"ftdi", "libftdi1 (option VOICEROBOT_PORT_FTDI)"});
#endif
#ifndef PORT_WITH_SERIAL
    missing.push_back({"serial", "Qt Serial Port (option VOICEROBOT_PORT_SERIAL)"});
#endif
#ifndef PORT_WITH_GPIO
    missing.push_back({"gpio", "libgpiod (option VOICEROBOT_PORT_GPIO)"});
#endif
#ifndef PORT_WITH_MQTT
    missing.push_back({"mqtt", "libmosquitto (option VOICEROBOT_PORT_MQTT)"});
    missing.push_back({"mqtts", "libmosquitto (option VOICEROBOT_PORT_MQTT)"});
#endif
    return missing;
}

PortAccess::PortAccess() : PortAccess(std::cerr) { }

// The log is kept by reference and must outlive this object.
PortAccess::PortAccess(std::ostream& log) : PortAccess(StandardBackends(), log, BackendsNotBuilt()) { }

} // namespace port
