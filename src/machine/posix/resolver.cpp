#include "machine/posix/resolver.h"

#include <netdb.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ks::posix {

namespace {

// One lookup, made by a thread of its own with plain getaddrinfo. The lookup is shared by that
// thread and the waiting caller: a lookup that has not finished when the wait is over cannot be
// taken back, so its thread is left to finish on its own, and whichever of the two lets go of
// the lookup last frees it. (getaddrinfo_a was the first choice, but its helper thread may
// still touch a request after reporting it done, which freed requests do not survive.)
struct Lookup {
    std::string host;
    std::string port;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int error = 0;
    std::vector<NetAddress> addresses;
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

void look_up(const std::shared_ptr<Lookup>& lookup) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &list);
    std::vector<NetAddress> found = error == 0 ? addresses_of(list) : std::vector<NetAddress>{};
    if (list != nullptr) freeaddrinfo(list);
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->error = error;
    lookup->addresses = std::move(found);
    lookup->done = true;
    lookup->finished.notify_all();
}

// The signals the program handles are left to the main thread.
std::thread lookup_thread(std::shared_ptr<Lookup> lookup) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread thread(look_up, std::move(lookup));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread;
}

}  // namespace

bool resolve_hosts(std::span<Target* const> targets, long max_wait_ns, size_t& why_index, std::string& why) {
    std::vector<std::shared_ptr<Lookup>> lookups(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i]->kind != TargetKind::Tcp) continue;
        auto lookup = std::make_shared<Lookup>();
        lookup->host = targets[i]->host;
        lookup->port = targets[i]->port;
        lookup_thread(lookup).detach();
        lookups[i] = std::move(lookup);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(max_wait_ns);
    bool all = true;
    for (size_t i = 0; i < targets.size(); ++i) {
        Lookup* lookup = lookups[i].get();
        if (lookup == nullptr) continue;
        std::unique_lock<std::mutex> lock(lookup->mutex);
        const bool done = lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; });
        if (done && lookup->error == 0 && !lookup->addresses.empty()) {
            targets[i]->addresses = lookup->addresses;
            continue;
        }
        if (all) {
            why_index = i;
            if (!done) {
                why = "the name " + lookup->host + " was not found within " +
                      std::to_string(max_wait_ns / 1'000'000'000) + " seconds (the name server does not answer)";
            } else if (lookup->error != 0) {
                why = "the name " + lookup->host + " cannot be looked up: " + gai_strerror(lookup->error);
            } else {
                why = "the name " + lookup->host + " has no address";
            }
        }
        all = false;
    }
    return all;
}

}  // namespace ks::posix
