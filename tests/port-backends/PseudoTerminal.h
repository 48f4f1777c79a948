// A pseudo-terminal pair standing in for a USB serial adapter: the backend
// opens the tty side, the test reads what arrives on the other side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The tty path a backend opens ("/dev/pts/N").
    const std::string& TtyPath() const { return ttyPath_; }

    // Bytes that arrive on the other side until `count` have come, or fewer
    // when nothing more comes within the (generous) guard time.
    std::vector<uint8_t> Receive(size_t count);
    // Everything that arrives until `last` (included), within the guard time.
    std::vector<uint8_t> ReceiveUntil(uint8_t last);

    // The output speed currently set on the tty.
    speed_t TtySpeed() const;

    // Hangs up the other side, as when an adapter is pulled out.
    void CloseOtherSide();

private:
    bool ReceiveOne(uint8_t& byte);

    int controller_ = -1;
    int tty_ = -1; // kept open so that the tty's settings can be read
    std::string ttyPath_;
};
