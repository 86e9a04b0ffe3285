// The calls to the CUPS print service (libcups): find a queue, list the queues, submit a PDF
// as one job and follow it until the service has accepted it, and ask what became of a job.
// Each call opens its own connection to the service the environment names (CUPS_SERVER,
// ~/.cups/client.conf, the local scheduler), so the calls may run on any thread. Every call
// is bounded in time: a service that does not answer is a failure, not a hang.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ks::posix::cups {

enum class Found { Yes, No, ServiceDown };

struct QueueLookup {
    Found found = Found::No;
    std::string name;  // the queue's name (the default destination's, for an empty name)
    std::string why;   // what the service said, when not found
};

// Looks for a queue; an empty name asks for the default destination.
QueueLookup find_queue(const std::string& name);

struct QueueState {
    std::string name;
    std::string state;   // "idle", "printing", "stopped", with "not accepting jobs" where so
    std::string reason;  // why, as the service says it ("paper jam"), on one line; empty when none
    std::string info;    // the description the administrator gave
    bool is_default = false;
};

// The queues of the print service; nullopt when it cannot be reached (why says so).
std::optional<std::vector<QueueState>> list_queues(std::string& why);

// A printer DNS-SD finds on the network (IPP Everywhere, no queue of this machine's).
struct NetworkPrinter {
    std::string uri;          // "ipps://Office%20Laser._ipps._tcp.local/": what an ipp:// target takes
    std::string description;  // its name and make and model
};

// The IPP printers DNS-SD finds within a moment (none where nothing browses).
std::vector<NetworkPrinter> network_printers();

// A paper a queue prints on, in points, and the margins it cannot print in.
struct Media {
    std::string name;  // the media keyword: "na_letter_8.5x11in", "iso_a4_210x297mm", ...
    double width_pt = 0;
    double height_pt = 0;
    double left_pt = 0;
    double top_pt = 0;
    double right_pt = 0;
    double bottom_pt = 0;
};

// The media a job on the queue is printed on, with its printable area: the queue's default
// media (what the administrator or the user chose, else the printer's default), or the one of
// the size wanted (width and height in points). nullopt when the service does not say, or
// knows no media of that size; it is asked for at most a few seconds.
std::optional<Media> queue_media(const std::string& queue, std::optional<std::pair<double, double>> wanted = {});

enum class Outcome {
    Accepted,     // the service has the whole job and has not failed it
    Refused,      // the queue or the service refused the job, or failed it at once
    ServiceDown,  // the service could not be reached, or stopped answering
};

struct Submission {
    Outcome outcome = Outcome::ServiceDown;
    int job_id = 0;  // 0 when no job was created
    std::string why;
};

// IPP job attributes as lp -o gives them: "media" = "iso_a4_210x297mm", "sides", "copies", ...
using JobOptions = std::vector<std::pair<std::string, std::string>>;

// Submits the PDF file as one job named title with the options and follows the job until the
// service has accepted or failed it. job_created gets the job's number as soon as the service
// gives one, before any document byte is sent.
Submission submit_pdf(const std::string& queue, const std::string& pdf_path, const std::string& title,
                      const JobOptions& options, const std::function<void(int)>& job_created);

enum class JobFate {
    InService,   // pending, processing or completed with its document
    Incomplete,  // created, but its document never arrived
    Failed,      // canceled or aborted
    Unknown,     // the service does not know it
    ServiceDown,
};

// What became of a job submitted earlier.
JobFate job_fate(const std::string& queue, int job_id);

// Cancels a job (a job whose document never arrived); best effort.
void cancel_job(const std::string& queue, int job_id);

}  // namespace ks::posix::cups
