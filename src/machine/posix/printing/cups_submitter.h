// The submitting thread of the cups: ports and the kept pages: each finished page is drawn to
// PDF (on the paper the queue prints on, unless one was chosen) and submitted to its queue as
// one job, "Keystrike page N", one page at a time, never holding up typing. What the service
// accepts or fails is written in the run's journal (cups_spool.h) as it happens.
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

    // The pages that wait for the print service (it did not take them; they are tried again, in
    // page order and before newer pages, until it does) and the reason it gave last.
    struct Waiting {
        int pages = 0;
        std::string why;
    };
    Waiting waiting() const;
    // Pages handed over and not yet accepted or held.
    bool busy() const;

    // How often pages that wait are tried again while nothing new comes.
    static constexpr std::chrono::seconds RetryEvery{5};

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
        std::deque<Task> held;                              // not taken yet, in page order
        std::optional<std::pair<RunRecord*, int>> current;  // the page being submitted
        uint64_t done = 0;                                  // pages handled, for progress
        bool stopping = false;
        bool finishing = false;
        bool final_pass_done = false;
        std::string last_why;  // the reason the service gave last
        std::vector<Failure> failures;
    };
    static void run(std::shared_ptr<Shared> shared);
    // Submits the page; false with why when the service did not take it.
    static bool process(const Task& task, std::string& why);
    // Hands one task to the service with the lock let go meanwhile, and counts it done; false,
    // with the reason kept, when the service did not take it.
    static bool attempt(Shared& shared, std::unique_lock<std::mutex>& lock, const Task& task);
    // Tries the held pages in order, up to the first the service does not take.
    static void retry_held(Shared& shared, std::unique_lock<std::mutex>& lock);
    static void keep(Shared& shared, RunRecord* record, int number, const std::string& why);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool abandoned_ = false;
};

// One line for the pages of a queue that were not printed, naming where they are kept.
std::string failure_line(const std::vector<Submitter::Failure>& failures);

// "1 page", "3 pages"
std::string pages_text(int count);

}  // namespace ks::posix::cups
