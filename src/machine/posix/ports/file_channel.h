// A port wired to a file: every byte is appended; the printer is always ready.
#pragma once

#include <string>

#include "machine/posix/ports/channel.h"

namespace ks::posix {

class FileChannel final : public ReadyChannel {
public:
    explicit FileChannel(std::string path) : path_(std::move(path)) {}
    ~FileChannel() override;

private:
    bool take(uint8_t byte) override;

    std::string path_;
    int fd_ = -1;  // opened at the first byte, so that a run that prints nothing leaves no file
};

}  // namespace ks::posix
