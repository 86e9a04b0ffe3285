// Network printers' names are looked up at start-up, with a bounded wait: a name server that
// never answers ends start-up with one line and exit status 2, instead of freezing the program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "machine/posix/resolver.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

TEST(Resolver, AddressesAreFoundForEveryNetworkPrinterAndOnlyForThem) {
    Target v4;
    v4.kind = TargetKind::Tcp;
    v4.host = "127.0.0.1";
    v4.port = "9100";
    Target v6 = v4;
    v6.host = "::1";
    Target file;
    file.kind = TargetKind::File;
    Target* targets[] = {&v4, &file, &v6};
    size_t at = 99;
    std::string why;
    ASSERT_TRUE(resolve_hosts(targets, ResolveWaitNs, at, why)) << why;
    ASSERT_EQ(v4.addresses.size(), 1u);
    EXPECT_EQ(v4.addresses[0].storage.ss_family, AF_INET);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in&>(v4.addresses[0].storage).sin_port), 9100);
    ASSERT_EQ(v6.addresses.size(), 1u);
    EXPECT_EQ(v6.addresses[0].storage.ss_family, AF_INET6);
    EXPECT_TRUE(file.addresses.empty());
}

// A name server that takes every question and answers none, as the only one this run knows:
// a private /etc/resolv.conf in a mount namespace of the binary's own.
TEST(Resolver, ANameServerThatNeverAnswersEndsStartUpInBoundedTime) {
    if (geteuid() != 0) GTEST_SKIP() << "a private resolv.conf (unshare -m) and port 53 need root";
    const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    const std::string address = "127.53." + std::to_string(getpid() % 250 + 1) + ".7";
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << address;

    TempDir home;
    TempDir work;
    work.write("resolv.conf", "nameserver " + address + "\noptions timeout:30 attempts:3\n");
    const std::vector<std::string> private_resolver = {"unshare",
                                                       "-m",
                                                       "--",
                                                       "sh",
                                                       "-c",
                                                       "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"",
                                                       work.file("resolv.conf")};

    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_keystrike({"--lpt2", "tcp:printer.keystrike-test.example:9100"}, work.path(), home.path(),
                                      private_resolver);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "keystrike: --lpt2: tcp:printer.keystrike-test.example:9100: the name printer.keystrike-test.example was "
              "not found within 5 seconds (the name server does not answer)\n");
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::seconds(20));  // not the name server's own 30 s a try
    char query[512];
    EXPECT_GT(recv(server, query, sizeof query, MSG_DONTWAIT), 0) << "the question never reached the silent server";
    ::close(server);
}

}  // namespace
}  // namespace ks::posix::test
