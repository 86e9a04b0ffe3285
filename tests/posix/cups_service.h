// A private CUPS print service for a test: `cupsd -f` on its own socket with every
// configuration, spool, state and log path in a throwaway folder, stopped with the object.
// Queues: a folder queue (a small shell backend copies each job into a folder, as it came)
// and, where the service runs as root and may have a private /etc/cups in a mount namespace
// of its own, a cups-pdf queue that prints through the whole filter chain to PDF.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "posix/binary.h"

namespace ks::posix::test {

// In a service's forked child, before exec: standard output and error appended to log,
// standard input from /dev/null. Only async-signal-safe calls, since the test process may
// have threads.
void send_child_output_to(const char* log);

class PrivateCups {
public:
    struct Options {
        // Runs the service in a mount namespace with a private /etc/cups that holds the
        // cups-pdf configuration (cups-pdf reads only that folder and needs a root service).
        bool pdf_printer = false;
    };

    PrivateCups();
    explicit PrivateCups(Options options);
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts cupsd and waits until it answers; on failure, why says what went wrong.
    bool start(std::string& why);
    // Stops cupsd and waits for it to end; the queues and their jobs stay for a restart.
    void stop();
    bool running() const { return pid_ > 0; }

    // The socket the clients reach it on: CUPS_SERVER for a client, lpstat -h, ...
    const std::string& socket() const { return socket_; }

    // A queue whose backend copies each job, as the service hands it over, into
    // folder(name): job-ID.pdf for a PDF, job-ID.data otherwise, the job's name in
    // folder(name)/titles/job-ID and its options (as the service hands them to a backend) in
    // folder(name)/options/job-ID. Raw, so the file is what was submitted.
    bool add_folder_queue(const std::string& name, std::string& why);
    std::string folder(const std::string& name) const { return dir_.file("out-" + name); }
    // The queues added to this service. A client sees the printers the network advertises
    // (DNS-SD) beside them; a test looks at its own.
    const std::vector<std::string>& queues() const { return queues_; }

    // Can this machine run the cups-pdf queue? If not, why says what is missing.
    static bool pdf_printer_possible(std::string& why);
    // A cups-pdf queue (Letter paper); the PDFs it writes land in pdf_folder()/USER, named
    // after the job.
    bool add_pdf_queue(const std::string& name, std::string& why);
    std::string pdf_folder() const { return dir_.file("pdf"); }

    // A queue on an IPP Everywhere printer (lpadmin -m everywhere) whose administrator chose
    // the media ("iso_a4_210x297mm", "na_letter_8.5x11in"): what the printer receives has been
    // through the service's filters.
    bool add_everywhere_queue(const std::string& name, const std::string& printer_uri, const std::string& media,
                              std::string& why);

    // Runs a CUPS command-line tool (lpadmin, lpstat, ...) against this service: -h SOCKET
    // goes in after the tool's name. Gives its exit status; out gets standard output and error.
    int run_tool(const std::vector<std::string>& args, std::string* out = nullptr) const;

    // The paths of the regular files in folder, sorted, once at least `count`
    // are there and have stopped growing; what is there when patience runs out otherwise.
    static std::vector<std::string> wait_for_files(const std::string& folder, size_t count,
                                                   std::chrono::milliseconds patience = std::chrono::seconds(30));

    // The service's own log, for a failure's message.
    std::string error_log() const { return dir_.read("log/error_log"); }

private:
    bool write_configuration(std::string& why);

    Options options_;
    TempDir dir_;
    std::string socket_;
    std::vector<std::string> queues_;
    pid_t pid_ = -1;
};

// Runs a program (looked up on PATH) with the arguments; its exit status (-1 if it could not
// be run or did not exit), out gets its standard output and error.
int run_program(const std::vector<std::string>& argv, std::string* out = nullptr,
                const std::vector<std::string>& extra_env = {});

// The text pdftotext finds in a PDF, the layout kept; the page count pdfinfo gives (-1 when
// the file is not a PDF it reads).
std::string pdf_text(const std::string& pdf);
int pdf_page_count(const std::string& pdf);

// A PDF's first page rendered to grey pixels.
struct Ink {
    int dpi = 72;
    int width = 0;
    int height = 0;
    std::string pixels;
    // The dark pixels in [x0, x1) x [y0, y1).
    int dark(int x0, int y0, int x1, int y1) const;
};
Ink pdf_ink(const std::string& pdf, int dpi = 72);

// In CI a missing tool or service fails the test; elsewhere it skips with the reason.
#define KS_REQUIRE_OR_SKIP(condition, why)                   \
    do {                                                     \
        if (!(condition)) {                                  \
            if (::ks::posix::test::in_ci()) FAIL() << (why); \
            GTEST_SKIP() << (why);                           \
        }                                                    \
    } while (0)

bool in_ci();

}  // namespace ks::posix::test
