/*
 * Opens a pseudo-terminal pair, gives out the path of its tty side and collects what a backend
 * writes there from the controller side. Both receive methods take bytes one at a time through
 * ReceiveOne, so the guard time applies to each byte, not to the whole call. After CloseOtherSide
 * the controller is -1 and receiving stops at once.
 */
#include "tests/port-backends/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Only a guard against a hanging test, never a measured limit.
constexpr int kGuardMs = 15000;
} // namespace

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (openpty(&controller_, &tty_, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return;
    }
    ttyPath_ = name;
}

PseudoTerminal::~PseudoTerminal()
{
    CloseOtherSide();
    if (tty_ >= 0)
        close(tty_);
}

bool PseudoTerminal::ReceiveOne(uint8_t& byte)
{
    pollfd ready {controller_, POLLIN, 0};
    // A hang-up with nothing left to read reports POLLHUP without POLLIN and counts as no byte.
    if (controller_ < 0 || poll(&ready, 1, kGuardMs) != 1 || !(ready.revents & POLLIN))
        return false;
    return read(controller_, &byte, 1) == 1;
}

std::vector<uint8_t> PseudoTerminal::Receive(size_t count)
{
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    while (bytes.size() < count && ReceiveOne(byte))
        bytes.push_back(byte);
    return bytes;
}

std::vector<uint8_t> PseudoTerminal::ReceiveUntil(uint8_t last)
{
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    while ((bytes.empty() || bytes.back() != last) && ReceiveOne(byte))
        bytes.push_back(byte);
    return bytes;
}

speed_t PseudoTerminal::TtySpeed() const
{
    termios settings {};
    if (tcgetattr(tty_, &settings) != 0)
        return B0;
    return cfgetospeed(&settings);
}

void PseudoTerminal::CloseOtherSide()
{
    if (controller_ >= 0)
        close(controller_);
    // Lets the destructor call this again without closing the descriptor twice.
    controller_ = -1;
}
