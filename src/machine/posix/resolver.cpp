#include "machine/posix/resolver.h"

#include <netdb.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "machine/posix/wait.h"

namespace ks::posix {

namespace {

// One lookup in flight. getaddrinfo_a works on it from a thread of its own; a lookup that
// has not finished when the wait is over cannot be taken back, so it is left to that thread
// (and the process, which then ends) rather than freed under it.
struct Lookup {
    std::string host;
    std::string port;
    addrinfo hints{};
    gaicb request{};
};

std::vector<NetAddress> addresses_of(const addrinfo* list) {
    std::vector<NetAddress> found;
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        NetAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        found.push_back(address);
    }
    return found;
}

}  // namespace

bool resolve_hosts(std::span<Target* const> targets, long max_wait_ns, size_t& why_index, std::string& why) {
    std::vector<std::unique_ptr<Lookup>> lookups(targets.size());
    std::vector<gaicb*> requests;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i]->kind != TargetKind::Tcp) continue;
        auto lookup = std::make_unique<Lookup>();
        lookup->host = targets[i]->host;
        lookup->port = targets[i]->port;
        lookup->hints.ai_family = AF_UNSPEC;
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->hints.ai_flags = AI_NUMERICSERV;
        lookup->request.ar_name = lookup->host.c_str();
        lookup->request.ar_service = lookup->port.c_str();
        lookup->request.ar_request = &lookup->hints;
        requests.push_back(&lookup->request);
        lookups[i] = std::move(lookup);
    }
    if (requests.empty()) return true;

    const int started = getaddrinfo_a(GAI_NOWAIT, requests.data(), static_cast<int>(requests.size()), nullptr);
    const int64_t deadline = monotonic_ns() + max_wait_ns;
    bool pending = started == 0;
    while (pending) {
        pending = false;
        for (gaicb* r : requests) pending = pending || gai_error(r) == EAI_INPROGRESS;
        const int64_t left = deadline - monotonic_ns();
        if (!pending || left <= 0) break;
        const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        gai_suspend(requests.data(), static_cast<int>(requests.size()), &wait);
    }

    bool all = true;
    for (size_t i = 0; i < targets.size(); ++i) {
        Lookup* lookup = lookups[i].get();
        if (lookup == nullptr) continue;
        const int error = started != 0 ? started : gai_error(&lookup->request);
        if (error == 0) {
            targets[i]->addresses = addresses_of(lookup->request.ar_result);
            freeaddrinfo(lookup->request.ar_result);
            if (!targets[i]->addresses.empty()) continue;
        }
        if (all) {
            why_index = i;
            if (error == EAI_INPROGRESS) {
                why = "the name " + lookup->host + " was not found within " +
                      std::to_string(max_wait_ns / 1'000'000'000) + " seconds (the name server does not answer)";
            } else {
                why = "the name " + lookup->host + " cannot be looked up: " + gai_strerror(error);
            }
        }
        all = false;
        if (error == EAI_INPROGRESS && gai_cancel(&lookup->request) != EAI_CANCELED) {
            (void)lookups[i].release();  // still the resolver thread's
        }
    }
    return all;
}

}  // namespace ks::posix
