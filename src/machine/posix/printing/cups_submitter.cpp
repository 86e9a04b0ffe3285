#include "machine/posix/printing/cups_submitter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <span>

#include "common/printable_text.h"
#include "machine/posix/printing/cups_client.h"
#include "machine/posix/printing/queue_sheet.h"

namespace ks::posix::cups {

namespace {

// Draws the page to path through a temporary file, so that a kept PDF is always whole; like
// every kept file, it is for the user alone (0600). It is not synced to the disk here: a page
// the service accepts is removed a moment later, and one that stays kept is synced then
// (keep_on_disk), so the sync stays off the way from the page to the print service.
bool render_page(const paper::Page& page, const paper::RenderOptions& options, const std::string& path,
                 std::string& why) {
    std::vector<uint8_t> pdf;
    if (!paper::render_pdf(std::span<const paper::Page>(&page, 1), options, pdf, why)) return false;
    const std::string part = path + ".part";
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t done = 0; written && done < pdf.size();) {
        const ssize_t n = ::write(fd, pdf.data() + done, pdf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        why = path + ": cannot be written";
        return false;
    }
    return true;
}

// A kept PDF that the service did not take, onto the disk.
void keep_on_disk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string pages_text(int count) { return std::to_string(count) + (count == 1 ? " page" : " pages"); }

Submitter::Submitter() : shared_(std::make_shared<Shared>()), thread_([shared = shared_] { run(shared); }) {}

Submitter::~Submitter() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        if (abandoned_) shared_->tasks.clear();
    }
    shared_->changed.notify_all();
    if (abandoned_) thread_.detach();
    else thread_.join();
}

void Submitter::submit(RunRecord& record, int number, paper::Page page, const paper::RenderOptions& options) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back({&record, number, std::move(page), options});
    }
    shared_->changed.notify_all();
}

Submitter::Waiting Submitter::waiting() const {
    std::lock_guard lock(shared_->mutex);
    return {static_cast<int>(shared_->held.size()), shared_->last_why};
}

bool Submitter::busy() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->tasks.empty() || shared_->current.has_value();
}

void Submitter::keep(Shared& sh, RunRecord* record, int number, const std::string& why) {
    std::error_code error;
    const std::string pdf = record->pdf_path(number);
    sh.failures.push_back(
        {record, record->queue(), number, std::filesystem::exists(pdf, error) ? pdf : record->raw_path(), why});
}

std::vector<Submitter::Failure> Submitter::finish(const std::string& waiting, std::chrono::seconds patience) {
    std::unique_lock lock(shared_->mutex);
    Shared& sh = *shared_;
    sh.finishing = true;
    sh.final_pass_done = false;
    sh.changed.notify_all();
    const auto idle = [&sh] { return sh.tasks.empty() && !sh.current && sh.final_pass_done; };
    if (!sh.tasks.empty() || sh.current || !sh.held.empty()) {
        std::fprintf(stderr, "keystrike: %s\n", waiting.c_str());
        std::fflush(stderr);
    }
    while (!idle()) {
        const uint64_t done = sh.done;
        if (!sh.changed.wait_for(lock, patience, [&] { return idle() || sh.done != done; })) {
            // No page accepted or failed for that long: the service hangs. What is left stays kept.
            const std::string why = "the print service did not answer for " + std::to_string(patience.count()) + " s";
            for (const Task& t : sh.held) keep(sh, t.record, t.number, sh.last_why.empty() ? why : sh.last_why);
            if (sh.current) keep(sh, sh.current->first, sh.current->second, why);
            for (const Task& t : sh.tasks) keep(sh, t.record, t.number, why);
            sh.held.clear();
            sh.tasks.clear();
            abandoned_ = true;
            break;
        }
    }
    std::vector<Failure> failures = std::move(sh.failures);
    sh.failures.clear();
    return failures;
}

bool Submitter::attempt(Shared& sh, std::unique_lock<std::mutex>& lock, const Task& task) {
    sh.current.emplace(task.record, task.number);
    lock.unlock();
    std::string why;
    const bool taken = process(task, why);
    lock.lock();
    sh.current.reset();
    if (!taken) sh.last_why = why;
    ++sh.done;
    sh.changed.notify_all();
    return taken;
}

void Submitter::retry_held(Shared& sh, std::unique_lock<std::mutex>& lock) {
    while (!sh.held.empty()) {
        if (!attempt(sh, lock, sh.held.front())) return;
        sh.held.pop_front();
    }
}

void Submitter::run(std::shared_ptr<Shared> shared) {
    // The signals that end the program are the key loop's to see, at once.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // The font is found while the program starts, not when the first page waits for it.
    paper::load_font();
    Shared& sh = *shared;
    std::unique_lock lock(sh.mutex);
    for (;;) {
        const bool woken = sh.changed.wait_for(lock, RetryEvery, [&] {
            return sh.stopping || !sh.tasks.empty() || (sh.finishing && !sh.final_pass_done);
        });
        // Pages the service did not take go first, as soon as it takes a job again.
        if (!sh.held.empty() && (!woken || !sh.tasks.empty() || sh.finishing)) retry_held(sh, lock);
        if (!sh.tasks.empty()) {
            Task task = std::move(sh.tasks.front());
            sh.tasks.pop_front();
            if (!sh.held.empty()) {
                // Behind a page that waits: it keeps its place in the order.
                sh.held.push_back(std::move(task));
                ++sh.done;
                sh.changed.notify_all();
                continue;
            }
            if (!attempt(sh, lock, task)) sh.held.push_back(std::move(task));
            continue;
        }
        if (sh.finishing && !sh.final_pass_done) {
            // The end: what the service still has not taken stays kept, with the reason it gave last.
            for (const Task& t : sh.held) keep(sh, t.record, t.number, sh.last_why);
            sh.held.clear();
            sh.final_pass_done = true;
            sh.changed.notify_all();
        }
        if (sh.stopping && sh.tasks.empty()) return;
    }
}

bool Submitter::process(const Task& task, std::string& why) {
    RunRecord& record = *task.record;
    if (record.done(task.number)) return true;
    const std::string pdf = record.pdf_path(task.number);
    std::error_code error;
    // Drawn again from the page each time: a kept PDF is never trusted to still be the page.
    if (!render_page(task.page, task.options, pdf, why)) return false;
    std::string queue = record.queue();
    if (const int job = record.job_of(task.number)) {
        // Submitted by a run that died before it heard back: ask what became of the job.
        switch (job_fate(queue, job)) {
            case JobFate::InService:
                record.record_done(task.number);
                std::filesystem::remove(pdf, error);
                return true;
            case JobFate::ServiceDown:
                why = (queue.empty() ? std::string("the default printer") : queue) +
                      ": the print service cannot be reached";
                keep_on_disk(pdf);
                return false;
            case JobFate::Incomplete: cancel_job(queue, job); break;
            case JobFate::Failed:
            case JobFate::Unknown: break;
        }
    }
    if (queue.empty()) {
        const QueueLookup lookup = find_queue("");
        if (lookup.found != Found::Yes) {
            why = lookup.why;
            keep_on_disk(pdf);
            return false;
        }
        queue = lookup.name;
    }
    const Submission s = submit_pdf(queue, pdf, job_title(record, task.number),
                                    job_options(record.drawing("media"), saved_print_options(record)),
                                    [&](int id) { record.record_job(task.number, id); });
    if (s.outcome == Outcome::Accepted) {
        record.record_done(task.number);
        std::filesystem::remove(pdf, error);
        return true;
    }
    why = s.why;
    keep_on_disk(pdf);
    return false;
}

std::string failure_line(const std::vector<Submitter::Failure>& failures) {
    if (failures.empty()) return {};
    std::string kept;
    for (const Submitter::Failure& f : failures) kept += (kept.empty() ? "" : ", ") + f.kept;
    const std::string queue =
        failures.front().queue.empty() ? "the default printer" : printable(failures.front().queue);
    return pages_text(static_cast<int>(failures.size())) + " not printed on " + queue + " (" +
           printable(failures.back().why) + "); kept in " + printable(kept) + "; 'keystrike --resubmit' prints " +
           (failures.size() == 1 ? "it" : "them");
}

}  // namespace ks::posix::cups
