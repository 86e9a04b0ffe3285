// A port wired to a network printer's raw port (tcp:HOST:PORT, often 9100). The connection is
// made when the printer is first needed and made anew on the next byte after the printer has
// closed it, to the addresses the name lookup at start-up gave: nothing here ever waits for a
// name server. Little unsent data is allowed to queue (TCP_NOTSENT_LOWAT), so a printer that
// stops reading shows as busy instead of swallowing bytes into buffers. A printer that resets
// the connection, or closes it before it has acknowledged every byte, may have lost bytes: the
// attempts then fail until the program has shown the busy prompt, and the bytes of the line
// that went out on that connection are counted for the note after the run.
#pragma once

#include <vector>

#include "machine/posix/ports/channel.h"
#include "machine/posix/ports/net_address.h"

namespace ks::posix {

class TcpChannel final : public Channel {
public:
    // addresses: tried in turn, the next one after a connection fails.
    explicit TcpChannel(std::vector<NetAddress> addresses) : addresses_(std::move(addresses)) {}
    ~TcpChannel() override;

    uint8_t printer_status() override;
    uint8_t printer_print(uint8_t byte) override;
    SerialStatus serial_init(uint8_t parameters) override;
    uint8_t serial_send(uint8_t byte) override;
    SerialReceive serial_receive() override;
    SerialStatus serial_status() override;
    void wait_for_change(long max_wait_ns) override;
    int received_fd() override;
    void program_gave_up() override;
    uint32_t bytes_maybe_lost() const override { return bytes_maybe_lost_; }

    // How long a failed connection is left before the next attempt.
    static constexpr long RetryNs = 500'000'000;
    // How long a connection may take before the next address is tried.
    static constexpr long ConnectTimeoutNs = 5'000'000'000;
    // The unsent bytes the socket may hold before it counts as busy.
    static constexpr int UnsentLimit = 64;

private:
    enum class State : uint8_t { Closed, Connecting, Connected };

    // Moves the connection on: starts one, completes one, notices one the printer closed.
    // Gives true when it is connected and the printer can take a byte.
    bool ready_to_send();
    void start_connect();
    void finish_connect();
    bool peer_closed();
    bool send_byte(uint8_t byte);
    void drop_connection();
    void connect_failed(int64_t now);
    void connected();
    // The printer closed or reset the connection; reset: it said so (ECONNRESET, EPIPE).
    void peer_dropped(bool reset);

    std::vector<NetAddress> addresses_;
    size_t next_address_ = 0;
    int fd_ = -1;
    State state_ = State::Closed;
    int64_t failed_ns_ = 0;
    int64_t connecting_since_ns_ = 0;
    bool keep_received_ = false;  // a COM port: bytes from the printer are the program's to read
    // Bytes sent on this connection since the current line began (the last line feed), or since
    // it connected.
    uint32_t sent_in_line_ = 0;
    uint32_t sent_on_connection_ = 0;
    bool lost_ = false;  // a connection was lost with bytes in flight: attempts fail until the busy prompt
    uint32_t bytes_maybe_lost_ = 0;
};

}  // namespace ks::posix
