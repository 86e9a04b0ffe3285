// One address of a network printer, as the name lookup at start-up found it.
#pragma once

#include <sys/socket.h>

namespace ks::posix {

struct NetAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

}  // namespace ks::posix
