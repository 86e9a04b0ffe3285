#include "machine/posix/ports/file_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ks::posix {

FileChannel::~FileChannel() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileChannel::take(uint8_t byte) {
    if (fd_ < 0) {
        // Non-blocking, so that a named pipe without a reader, or one that stops reading,
        // times out (and the user gets the busy prompt) instead of freezing the program.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd_ < 0) return false;
    }
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace ks::posix
