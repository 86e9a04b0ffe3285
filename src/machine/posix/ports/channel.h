// What a printer port is wired to. Each wiring answers both as the printer BIOS (LPT ports)
// and as the serial BIOS (COM ports) would for a printer on the far end.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace ks::posix {

class Channel {
public:
    virtual ~Channel() = default;

    // ---- printer BIOS: AH status ----
    virtual uint8_t printer_status() = 0;
    virtual uint8_t printer_print(uint8_t byte) = 0;

    // ---- serial BIOS ----
    virtual SerialStatus serial_init(uint8_t parameters) = 0;
    virtual uint8_t serial_send(uint8_t byte) = 0;  // line status
    virtual SerialReceive serial_receive() = 0;
    virtual SerialStatus serial_status() = 0;

    // Waits until the printer may have changed (it can take a byte, or has sent one) or
    // max_wait_ns has passed. The default just sleeps.
    virtual void wait_for_change(long max_wait_ns);
    // The descriptor that becomes readable when the printer sends a byte (XON), or -1 when
    // there is none to watch (nothing connected, a line that has hung up).
    virtual int received_fd() { return -1; }

    // The program has just saved its settings (a completed setup, which may have changed the
    // printer category or moved the port). Nothing by default.
    virtual void settings_saved() {}

    // The program has given up on a byte and shown the busy prompt: a channel that refused
    // bytes after a fault, so that the user hears of it, may try again. Nothing by default.
    virtual void program_gave_up() {}
    // Bytes that went to the printer and may have been lost with a connection it dropped.
    virtual uint32_t bytes_maybe_lost() const { return 0; }

    // What the port waits on, for the terminal's window title ("1 page waiting for Office
    // (stopped: paper jam)"); empty when nothing. busy: work in flight may change it soon.
    // Asked between keys, on the program's thread.
    struct Status {
        std::string text;
        bool busy = false;
    };
    virtual Status status() { return {}; }
};

// A port with nothing attached: a parallel port that is absent (status 00h, prints time out),
// a serial port where nothing answers.
class AbsentChannel final : public Channel {
public:
    uint8_t printer_status() override { return 0x00; }
    uint8_t printer_print(uint8_t) override { return printer_status::TimeOut; }
    SerialStatus serial_init(uint8_t) override { return {serial_line::TimeOut, 0}; }
    uint8_t serial_send(uint8_t) override { return serial_line::TimeOut; }
    SerialReceive serial_receive() override { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() override { return {serial_line::TimeOut, 0}; }
};

// The status a printer gives that is ready for a byte, and what a serial line gives when it
// is idle and its printer ready.
inline constexpr uint8_t ReadyPrinterStatus = printer_status::NotBusy | printer_status::Selected;
inline constexpr SerialStatus IdleSerialStatus{serial_line::HoldingEmpty | serial_line::ShiftEmpty,
                                               serial_modem::ClearToSend | serial_modem::DataSetReady};

// The printer BIOS's test for a printer that can take a byte.
constexpr bool printer_ready(uint8_t status) {
    return (status & printer_status::NotBusy) != 0 &&
           (status & (printer_status::OutOfPaper | printer_status::IoError)) == 0;
}

// The base of the ports that are always ready (a file, paper, a CUPS queue): they answer as a
// ready printer and an idle serial line would, and say only whether each byte was kept.
class ReadyChannel : public Channel {
public:
    uint8_t printer_status() final { return ReadyPrinterStatus; }
    uint8_t printer_print(uint8_t byte) final {
        if (take(byte)) return ReadyPrinterStatus;
        return ReadyPrinterStatus | printer_status::TimeOut | printer_status::IoError;
    }
    SerialStatus serial_init(uint8_t) final { return IdleSerialStatus; }
    uint8_t serial_send(uint8_t byte) final { return take(byte) ? IdleSerialStatus.line : serial_line::TimeOut; }
    SerialReceive serial_receive() final { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() final { return IdleSerialStatus; }

protected:
    // Keeps the byte; false when it cannot.
    virtual bool take(uint8_t byte) = 0;
};

}  // namespace ks::posix
