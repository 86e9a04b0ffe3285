// A port wired to a file: every byte is appended; the printer is always ready.
#pragma once

#include <string>

#include "machine/posix/ports/channel.h"

namespace ks::posix {

class FileChannel final : public Channel {
public:
    explicit FileChannel(std::string path) : path_(std::move(path)) {}
    ~FileChannel() override;

    uint8_t printer_status() override { return ReadyPrinterStatus; }
    uint8_t printer_print(uint8_t byte) override;
    SerialStatus serial_init(uint8_t) override { return IdleSerialStatus; }
    uint8_t serial_send(uint8_t byte) override;
    SerialReceive serial_receive() override { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() override { return IdleSerialStatus; }

private:
    bool append(uint8_t byte);

    std::string path_;
    int fd_ = -1;  // opened at the first byte, so that a run that prints nothing leaves no file
};

}  // namespace ks::posix
