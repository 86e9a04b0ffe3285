#include "machine/posix/printing/cups_submitter.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>

#include "machine/posix/printing/cups_client.h"

namespace ks::posix::cups {

namespace {

std::string job_title(int number) { return "Keystrike page " + std::to_string(number); }

// Draws the page to path through a temporary file, so that a kept PDF is always whole.
bool render_page(const paper::Page& page, const paper::RenderOptions& options, const std::string& path,
                 std::string& why) {
    const std::string part = path + ".part";
    if (!paper::render_pdf(std::span<const paper::Page>(&page, 1), options, part, why)) {
        ::unlink(part.c_str());
        return false;
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        why = path + ": cannot be written";
        return false;
    }
    return true;
}

// Without a paper size of its own choosing, a page goes on the paper the queue prints on, its
// top-left corner where the printer's printable area begins (a page of another size would be
// scaled and cropped to fit, and lose its top lines); the system's paper when the service
// does not say.
paper::RenderOptions sheet_options(const std::string& queue, paper::RenderOptions options) {
    if (options.paper) return options;
    if (const std::optional<Media> media = default_media(queue)) {
        options.paper = paper::PaperSize{media->width_pt, media->height_pt, media->name};
        options.origin_x_pt += media->left_pt;
        options.origin_y_pt += media->top_pt;
    } else {
        options.paper = paper::default_paper_size();
    }
    return options;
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

std::vector<Submitter::Failure> Submitter::finish(const std::string& waiting, std::chrono::seconds patience) {
    std::unique_lock lock(shared_->mutex);
    Shared& sh = *shared_;
    const auto idle = [&sh] { return sh.tasks.empty() && !sh.current; };
    if (!idle()) {
        std::fprintf(stderr, "keystrike: %s\n", waiting.c_str());
        std::fflush(stderr);
    }
    while (!idle()) {
        const uint64_t done = sh.done;
        if (!sh.changed.wait_for(lock, patience, [&] { return idle() || sh.done != done; })) {
            // No page accepted or failed for that long: the service hangs. What is left stays kept.
            const std::string why = "the print service did not answer for " + std::to_string(patience.count()) + " s";
            auto keep = [&](RunRecord* record, int number) {
                std::error_code error;
                const std::string pdf = record->pdf_path(number);
                sh.failures.push_back({record, record->queue(), number,
                                       std::filesystem::exists(pdf, error) ? pdf : record->raw_path(), why});
            };
            if (sh.current) keep(sh.current->first, sh.current->second);
            for (const Task& t : sh.tasks) keep(t.record, t.number);
            sh.tasks.clear();
            abandoned_ = true;
            break;
        }
    }
    std::vector<Failure> failures = std::move(sh.failures);
    sh.failures.clear();
    return failures;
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
        sh.changed.wait(lock, [&] { return sh.stopping || !sh.tasks.empty(); });
        if (sh.tasks.empty()) return;  // stopping, with nothing left
        Task task = std::move(sh.tasks.front());
        sh.tasks.pop_front();
        sh.current.emplace(task.record, task.number);
        lock.unlock();
        process(sh, task);
        lock.lock();
        sh.current.reset();
        ++sh.done;
        sh.changed.notify_all();
    }
}

void Submitter::fail(Shared& shared, const Task& task, const std::string& why) {
    std::lock_guard lock(shared.mutex);
    shared.failures.push_back(
        {task.record, task.record->queue(), task.number, task.record->pdf_path(task.number), why});
}

void Submitter::process(Shared& shared, const Task& task) {
    RunRecord& record = *task.record;
    if (record.done(task.number)) return;
    const std::string pdf = record.pdf_path(task.number);
    std::string why;
    std::error_code error;
    if (!std::filesystem::exists(pdf, error) &&
        !render_page(task.page, sheet_options(record.queue(), task.options), pdf, why)) {
        // The page is still in the run's .prn, which stays.
        std::lock_guard lock(shared.mutex);
        shared.failures.push_back({&record, record.queue(), task.number, record.raw_path(), why});
        return;
    }
    std::string queue = record.queue();
    if (const int job = record.job_of(task.number)) {
        // Submitted by a run that died before it heard back: ask what became of the job.
        switch (job_fate(queue, job)) {
            case JobFate::InService:
                record.record_done(task.number);
                std::filesystem::remove(pdf, error);
                return;
            case JobFate::ServiceDown:
                fail(shared, task,
                     (queue.empty() ? std::string("the default printer") : queue) +
                         ": the print service cannot be reached");
                return;
            case JobFate::Incomplete: cancel_job(queue, job); break;
            case JobFate::Failed:
            case JobFate::Unknown: break;
        }
    }
    if (queue.empty()) {
        const QueueLookup lookup = find_queue("");
        if (lookup.found != Found::Yes) {
            fail(shared, task, lookup.why);
            return;
        }
        queue = lookup.name;
    }
    const Submission s =
        submit_pdf(queue, pdf, job_title(task.number), [&](int id) { record.record_job(task.number, id); });
    if (s.outcome == Outcome::Accepted) {
        record.record_done(task.number);
        std::filesystem::remove(pdf, error);
        return;
    }
    fail(shared, task, s.why);
}

std::string failure_line(const std::vector<Submitter::Failure>& failures) {
    if (failures.empty()) return {};
    std::string kept;
    for (const Submitter::Failure& f : failures) kept += (kept.empty() ? "" : ", ") + f.kept;
    const std::string queue = failures.front().queue.empty() ? "the default printer" : failures.front().queue;
    return pages_text(static_cast<int>(failures.size())) + " not printed on " + queue + " (" + failures.front().why +
           "); kept in " + kept + "; 'keystrike --resubmit' prints " + (failures.size() == 1 ? "it" : "them");
}

}  // namespace ks::posix::cups
