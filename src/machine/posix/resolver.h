// The names of network printers (tcp:HOST:PORT) are looked up once, at start-up, all at the
// same time and with a bounded wait, so that a name server that does not answer can never
// hold the program up later; the channels use the addresses found here.
#pragma once

#include <span>
#include <string>

#include "machine/posix/target.h"

namespace ks::posix {

// How long start-up waits for the name server.
inline constexpr long ResolveWaitNs = 5'000'000'000;

// Fills in the addresses of every tcp: target. On failure, why_index is the index of a target
// whose name did not resolve and why says why.
bool resolve_hosts(std::span<Target* const> targets, long max_wait_ns, size_t& why_index, std::string& why);

}  // namespace ks::posix
