#include "ports/ports.h"

namespace ks {

namespace {

// What one attempt adds to printer_wait_count.
constexpr uint16_t BusyPollCost = 1;
constexpr uint16_t FailedAttemptCost = 2000;

// A parallel printer takes a byte when it is not busy, has paper and reports no I/O error.
constexpr uint8_t ParallelReadyMask = printer_status::NotBusy | printer_status::OutOfPaper | printer_status::IoError;
constexpr uint8_t ParallelReady = printer_status::NotBusy;

// Without XON/XOFF a serial printer takes a byte when both transmitter registers are empty and
// it raises data set ready and clear to send.
constexpr uint8_t SerialLineReady = serial_line::ShiftEmpty | serial_line::HoldingEmpty;
constexpr uint8_t SerialModemReady = serial_modem::DataSetReady | serial_modem::ClearToSend;

// What a serial printer sends back to pause and resume the output.
constexpr uint8_t Xon = 0x11;
constexpr uint8_t Xoff = 0x13;

// Bit 7 of a receive's line status: nothing was received.
constexpr uint8_t ReceiveError = serial_line::TimeOut;
// The most bytes one attempt drains: a 16550's receive FIFO.
constexpr unsigned DrainLimit = 16;

// Sent once by every successful open of a serial port, to find out whether it answers.
constexpr uint8_t ProbeByte = 0x00;

constexpr bool is_serial(uint8_t port) { return port >= PortCom1 && port < PortCount; }

}  // namespace

Ports::Ports(Machine& machine, FileLibrary& files, const CurrentSettings& settings, uint8_t* staging)
    : machine_(machine), files_(files), settings_(settings), staging_(staging) {
    printer_record_.mode = file_mode::Device;
}

Result Ports::open_port() {
    const uint8_t port = settings_.port;
    if (port < PortCom1) return Result::success();
    // A port number past COM4: (possible only from a hand-made settings file) opens nothing.
    if (!is_serial(port) || init_serial_port(settings_.serial, port - PortCom1).failed()) {
        return Result::failure(error_code::PortInit);
    }
    return Result::success();
}

// A serial port stays programmed; nothing is undone.
Result Ports::close_port() { return Result::success(); }

Result Ports::init_serial_port(uint8_t serial_settings, uint8_t serial_port) {
    if (serial_port >= serial_port_flags.size()) return Result::failure();
    // Programming the port forgets a pause left over from earlier output.
    serial_port_flags[serial_port] = (serial_settings & serial_settings::XonXoff) ? serial_port_flag::XonXoff : 0;
    machine_.serial_init(serial_port, serial_settings | serial_settings::WordLengthHigh);
    if (machine_.serial_send(serial_port, ProbeByte) & serial_line::TimeOut) return Result::failure();
    return Result::success();
}

Result Ports::write_to_printer(uint16_t count) {
    printer_record_.count = count;
    printer_record_.buffer = staging_;
    printer_record_.port = settings_.port;
    return files_.file_write(printer_record_);
}

Result Ports::device_write(FileRecord& record) {
    for (uint16_t i = 0; i < record.count; ++i) {
        if (send_byte(record.buffer[i], record.port).failed()) return Result::failure();
    }
    return Result::success();
}

Result Ports::send_byte(uint8_t byte, uint8_t port) {
    for (;;) {
        Attempt outcome = Attempt::Failed;  // a port past COM4: never takes a byte
        if (port < PortCom1) {
            outcome = parallel_attempt(byte, port);
        } else if (is_serial(port)) {
            outcome = serial_attempt(byte, port - PortCom1);
        }
        if (outcome == Attempt::Sent) return Result::success();
        if (printer_wait_count > PrinterGiveUpAbove) return Result::failure();
        printer_wait_count += outcome == Attempt::Busy ? BusyPollCost : FailedAttemptCost;
    }
}

Ports::Attempt Ports::parallel_attempt(uint8_t byte, uint8_t printer) {
    if ((machine_.printer_status(printer) & ParallelReadyMask) != ParallelReady) return Attempt::Busy;
    if (machine_.printer_print(printer, byte) & printer_status::TimeOut) return Attempt::Failed;
    return Attempt::Sent;
}

Ports::Attempt Ports::serial_attempt(uint8_t byte, uint8_t serial_port) {
    if (serial_port_flags[serial_port] & serial_port_flag::XonXoff) {
        return serial_attempt_xon_xoff(byte, serial_port);
    }
    const SerialStatus status = machine_.serial_status(serial_port);
    if ((status.line & SerialLineReady) != SerialLineReady || (status.modem & SerialModemReady) != SerialModemReady) {
        return Attempt::Busy;
    }
    if (machine_.serial_send(serial_port, byte) & serial_line::TimeOut) return Attempt::Failed;
    return Attempt::Sent;
}

// With XON/XOFF only the pause counts: the modem status and the transmitter bits are not looked
// at. A port whose status times out is not there (a PC without that port): the attempt fails.
Ports::Attempt Ports::serial_attempt_xon_xoff(uint8_t byte, uint8_t serial_port) {
    if (!drain_serial_input(serial_port)) return Attempt::Failed;
    if (serial_port_flags[serial_port] & serial_port_flag::Paused) return Attempt::Busy;
    if (machine_.serial_send(serial_port, byte) & serial_line::TimeOut) return Attempt::Failed;
    return Attempt::Sent;
}

// Takes what the printer has sent: XON resumes, XOFF pauses, anything else is dropped. A
// receive error ends the draining, and so does the UART's worth of bytes, so that a port whose
// status says "data ready" for ever cannot hold the program here.
bool Ports::drain_serial_input(uint8_t serial_port) {
    uint8_t& flags = serial_port_flags[serial_port];
    for (unsigned taken = 0;; ++taken) {
        const SerialStatus status = machine_.serial_status(serial_port);
        if (status.line & serial_line::TimeOut) return false;
        if ((status.line & serial_line::DataReady) == 0 || taken == DrainLimit) return true;
        const SerialReceive received = machine_.serial_receive(serial_port);
        if (received.line & ReceiveError) return true;
        if (received.byte == Xon) flags &= ~serial_port_flag::Paused;
        if (received.byte == Xoff) flags |= serial_port_flag::Paused;
    }
}

}  // namespace ks
