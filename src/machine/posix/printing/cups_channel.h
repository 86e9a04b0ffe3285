// A port wired to a CUPS queue (cups:QUEUE, or cups: for the default destination): the bytes
// are built into pages on paper as a printer of the profile would print them, and each page
// that has ink, once finished (a form feed, a feed past the page length, the end of the run),
// is drawn to PDF and submitted to the queue as one job, "Keystrike page N". The port is
// paper, so it takes every byte at once (the binary answers for it as an always-ready port);
// submitting runs on a thread of its own and never holds up typing. Every byte and every finished page is kept in the
// state directory until the print service has accepted the page (cups_spool.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "machine/posix/printing/cups_spool.h"
#include "machine/posix/printing/queue_sheet.h"
#include "paper/page_model.h"
#include "paper/render.h"

namespace ks::posix::cups {

// Draws pages to PDF and hands them to the print service, one at a time, on its own thread.
class Submitter {
public:
    struct Failure {
        const RunRecord* record = nullptr;
        std::string queue;
        int page = 0;
        std::string kept;  // the file the page is kept in
        std::string why;
    };

    Submitter();
    ~Submitter();
    Submitter(const Submitter&) = delete;
    Submitter& operator=(const Submitter&) = delete;

    // Queues page number `number` of the record; returns at once. The record outlives the
    // submitter's work on it (finish() before the record goes, and keep it if abandoned()).
    void submit(RunRecord& record, int number, paper::Page page, const paper::RenderOptions& options);
    // Waits until every page handed over is accepted or kept; `waiting` goes to stderr first
    // when there is anything to wait for. A print service that makes no progress for
    // `patience` (it neither accepts nor fails a page) is given up: its pages stay kept. The
    // failures, in page order.
    std::vector<Failure> finish(const std::string& waiting, std::chrono::seconds patience = DefaultPatience);
    // finish() gave up on a service that hangs: the thread is left to it.
    bool abandoned() const { return abandoned_; }

    static constexpr std::chrono::seconds DefaultPatience{60};

private:
    struct Task {
        RunRecord* record;
        int number;
        paper::Page page;
        paper::RenderOptions options;
    };
    // What the thread shares with the submitter; the thread holds it too, so that a thread
    // left to a hanging service never touches freed memory.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Task> tasks;
        std::optional<std::pair<RunRecord*, int>> current;  // the page being submitted
        uint64_t done = 0;                                  // pages handled, for progress
        bool stopping = false;
        std::vector<Failure> failures;
    };
    static void run(std::shared_ptr<Shared> shared);
    static void process(Shared& shared, const Task& task);
    static void fail(Shared& shared, const Task& task, const std::string& why);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool abandoned_ = false;
};

// One line for the pages of a queue that were not printed, naming where they are kept.
std::string failure_line(const std::vector<Submitter::Failure>& failures);

// How a cups: port prints: the drawing of the --paper-* options (the paper chosen, else the
// queue's; the origin a point on the sheet when given) and the job attributes of --print-option.
struct CupsSettings {
    paper::RenderOptions options;
    bool origin_given = false;
    std::vector<std::string> print_options;  // "NAME=VALUE"
};

class CupsChannel final {
public:
    // profile: unset, the profile follows the printer category of settings_file (the program's).
    // The queue is asked for its paper and printable area at once: the pages are laid out on it.
    CupsChannel(std::string queue, std::optional<paper::Profile> profile, CupsSettings settings, std::string state_dir,
                std::string settings_file);
    // Finishes the last page, waits for the print service and reports (close()).
    ~CupsChannel();

    // Keeps the byte and reads it into the page; false when it cannot be kept.
    bool take(uint8_t byte);
    // A setup may have changed the printer category: the bytes from here on are read with its
    // profile.
    void settings_saved();

    // The end of the run: the page under the head is finished, and the program waits (with a
    // line on stderr) until every page is accepted or kept; a line on stderr names the pages
    // kept. The terminal must be restored by then.
    void close();

private:
    std::string queue_;
    std::optional<paper::Profile> fixed_profile_;
    QueueSheet sheet_;
    std::vector<std::string> print_options_;
    std::string state_dir_;
    std::string settings_file_;
    paper::Interpreter interpreter_;
    std::unique_ptr<RunRecord> record_;  // from the first byte on
    bool record_failed_ = false;
    int inked_pages_ = 0;
    bool closed_ = false;
    Submitter submitter_;
};

// The start-up check of a cups: target: false with why when the print service answers that
// the queue is not there (or, for the default destination, that it has none). A service
// that cannot be reached passes: its pages are kept and reported at the end.
bool check_queue(const std::string& queue, std::string& why);

// The pages that runs before this one left unprinted (the service was down, or the run died).
class KeptPages {
public:
    // Takes over the runs in state_dir that are over and still have pages to print.
    explicit KeptPages(const std::string& state_dir);
    int count() const { return static_cast<int>(pages_.size()); }
    // "2 pages for QUEUE, 1 page for OTHER"
    std::string summary() const;
    // Submits them (beside the run).
    void submit();
    // Leaves them for a later run.
    void release() {
        pages_.clear();
        runs_.clear();
    }
    // Waits until they are accepted or kept, and reports as a channel does.
    void finish();

private:
    struct Pending {
        RunRecord* record;
        int number;
        paper::Page page;
        paper::RenderOptions options;  // as the run that kept it drew its pages
    };
    std::vector<std::unique_ptr<RunRecord>> runs_;
    std::vector<Pending> pages_;
    std::optional<Submitter> submitter_;
};

}  // namespace ks::posix::cups
