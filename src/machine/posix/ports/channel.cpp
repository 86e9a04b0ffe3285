// What every channel does by default while the printer is not ready: sleep a little.
#include "machine/posix/ports/channel.h"

#include "machine/posix/os/wait.h"

namespace ks::posix {

void Channel::wait_for_change(long max_wait_ns) { sleep_ns(max_wait_ns); }

}  // namespace ks::posix
