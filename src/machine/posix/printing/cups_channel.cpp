#include "machine/posix/printing/cups_channel.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>

#include "machine/posix/printing/cups_client.h"
#include "machine/posix/printing/queue_sheet.h"

namespace ks::posix::cups {

namespace {

std::string pages_text(int count) { return std::to_string(count) + (count == 1 ? " page" : " pages"); }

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

// How the pages are drawn and sent goes into the journal, so that a later run draws a kept page
// the same and sends it with the same job attributes.
void save_drawing(RunRecord& record, const QueueSheet& sheet, const std::vector<std::string>& print_options) {
    char text[160];
    const paper::RenderOptions& options = sheet.options;
    if (options.paper) {
        std::snprintf(text, sizeof text, "%.3f %.3f %s", options.paper->width_pt, options.paper->height_pt,
                      options.paper->name.c_str());
        record.set_drawing("sheet", text);
    }
    const paper::Margins& m = options.margins;
    if (m.left_pt != 0 || m.top_pt != 0 || m.right_pt != 0 || m.bottom_pt != 0) {
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", m.left_pt, m.top_pt, m.right_pt, m.bottom_pt);
        record.set_drawing("margins", text);
    }
    if (options.origin_x_pt != 0 || options.origin_y_pt != 0) {
        std::snprintf(text, sizeof text, "%.3f %.3f", options.origin_x_pt, options.origin_y_pt);
        record.set_drawing("area-origin", text);
    }
    if (!options.form_path.empty()) record.set_drawing("form", options.form_path);
    if (!sheet.media.empty()) record.set_drawing("media", sheet.media);
    for (size_t i = 0; i < print_options.size(); ++i)
        record.set_drawing("print-option-" + std::to_string(i + 1), print_options[i]);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    record.set_drawing("started", text);
}

paper::RenderOptions saved_drawing(const RunRecord& record) {
    paper::RenderOptions options;
    std::istringstream sheet(record.drawing("sheet"));
    paper::PaperSize size;
    if (sheet >> size.width_pt >> size.height_pt >> size.name) options.paper = size;
    std::istringstream margins(record.drawing("margins"));
    paper::Margins m;
    if (margins >> m.left_pt >> m.top_pt >> m.right_pt >> m.bottom_pt) options.margins = m;
    std::istringstream origin(record.drawing("area-origin"));
    origin >> options.origin_x_pt >> options.origin_y_pt;
    options.form_path = record.drawing("form");
    return options;
}

std::vector<std::string> saved_print_options(const RunRecord& record) {
    std::vector<std::string> options;
    for (int i = 1;; ++i) {
        std::string o = record.drawing("print-option-" + std::to_string(i));
        if (o.empty()) return options;
        options.push_back(std::move(o));
    }
}

// "Keystrike 2026-12-25 14:03 page 2": the run and the page.
std::string job_title(const RunRecord& record, int number) {
    const std::string started = record.drawing("started");
    return "Keystrike " + (started.empty() ? "" : started + " ") + "page " + std::to_string(number);
}

// The page model of a page printer on the sheet: pages of the printable area's whole lines.
paper::InterpreterOptions page_printer(const paper::RenderOptions& options, bool keep_pages) {
    paper::InterpreterOptions interpreting;
    interpreting.area = paper::printable_area(options);
    interpreting.page_printer = true;
    interpreting.keep_pages = keep_pages;
    return interpreting;
}

}  // namespace

// ---- Submitter ----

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
    if (!std::filesystem::exists(pdf, error) && !render_page(task.page, task.options, pdf, why)) {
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
    const Submission s = submit_pdf(queue, pdf, job_title(record, task.number),
                                    job_options(record.drawing("media"), saved_print_options(record)),
                                    [&](int id) { record.record_job(task.number, id); });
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

// ---- CupsChannel ----

CupsChannel::CupsChannel(std::string queue, std::optional<paper::Profile> profile, CupsSettings settings,
                         std::string state_dir, std::string settings_file)
    : queue_(std::move(queue)),
      fixed_profile_(profile),
      sheet_(queue_sheet(queue_, std::move(settings.options), settings.origin_given)),
      print_options_(std::move(settings.print_options)),
      state_dir_(std::move(state_dir)),
      settings_file_(std::move(settings_file)),
      interpreter_(profile.value_or(paper::profile_from_settings_file(settings_file_)),
                   page_printer(sheet_.options, false)) {
    interpreter_.on_page_finished([this](const paper::Page& page, size_t) {
        if (page.strikes.empty() || !record_) return;
        submitter_.submit(*record_, ++inked_pages_, page, sheet_.options);
    });
}

CupsChannel::~CupsChannel() { close(); }

void CupsChannel::settings_saved() {
    if (fixed_profile_) return;
    const paper::Profile profile = paper::profile_from_settings_file(settings_file_);
    if (profile == interpreter_.profile()) return;
    interpreter_.set_profile(profile);
    if (record_) record_->record_profile(interpreter_.bytes_fed(), std::string(paper::profile_name(profile)));
}

bool CupsChannel::take(uint8_t byte) {
    if (!record_) {
        // The run's files appear with its first byte, so a run that prints nothing leaves none.
        if (record_failed_) return false;
        std::string why;
        record_ = RunRecord::create(state_dir_, queue_, std::string(paper::profile_name(interpreter_.profile())), why);
        if (!record_) {
            record_failed_ = true;
            return false;
        }
        save_drawing(*record_, sheet_, print_options_);
    }
    if (!record_->append(byte)) return false;
    interpreter_.feed(byte);
    return true;
}

void CupsChannel::close() {
    if (closed_) return;
    closed_ = true;
    if (!record_) return;
    interpreter_.finish();
    const std::string queue = queue_.empty() ? "the default printer" : queue_;
    // The form length the stream asked for and the sheet could not keep, once.
    for (const paper::Warning& w : interpreter_.warnings()) {
        if (w.kind != paper::Warning::Kind::FormLength) continue;
        std::fprintf(stderr, "keystrike: %s: %s\n", queue.c_str(), w.text.c_str());
        break;
    }
    const std::vector<Submitter::Failure> failures =
        submitter_.finish("waiting for the print service to accept the pages for " + queue + "...");
    if (failures.empty()) {
        record_->remove();
    } else {
        std::fprintf(stderr, "keystrike: %s\n", failure_line(failures).c_str());
    }
    // A thread left to a hanging service may still write the record's journal.
    if (submitter_.abandoned()) (void)record_.release();
    record_.reset();
}

bool check_queue(const std::string& queue, std::string& why) {
    const QueueLookup lookup = find_queue(queue);
    if (lookup.found != Found::No) return true;
    why = "cups:" + queue + ": " + lookup.why + " (keystrike --list-printers lists the queues)";
    return false;
}

// ---- KeptPages ----

KeptPages::KeptPages(const std::string& state_dir) {
    if (state_dir.empty()) return;
    for (const std::string& journal : RunRecord::journals(state_dir)) {
        std::unique_ptr<RunRecord> record = RunRecord::take_over(journal);
        if (!record) continue;
        // The pages are read again from every byte the run sent, as it read them.
        const auto profile = paper::profile_from_name(record->profile());
        const paper::RenderOptions drawing = saved_drawing(*record);
        paper::Interpreter interpreter(profile.value_or(paper::Profile::Plain), page_printer(drawing, true));
        const std::string bytes = record->raw_bytes();
        size_t at = 0;
        for (const auto& [offset, name] : record->profile_switches()) {
            if (offset < at || offset > bytes.size()) continue;
            interpreter.feed(std::string_view(bytes).substr(at, offset - at));
            at = offset;
            if (const auto next = paper::profile_from_name(name)) interpreter.set_profile(*next);
        }
        interpreter.feed(std::string_view(bytes).substr(at));
        interpreter.finish();
        int number = 0;
        bool pending = false;
        for (const paper::Page& page : interpreter.pages()) {
            if (page.strikes.empty()) continue;
            ++number;
            if (record->done(number)) continue;
            pages_.push_back({record.get(), number, page, drawing});
            pending = true;
        }
        if (pending) runs_.push_back(std::move(record));
        else record->remove();
    }
}

std::string KeptPages::summary() const {
    std::map<std::string, int> by_queue;
    for (const Pending& p : pages_) ++by_queue[p.record->queue().empty() ? "the default printer" : p.record->queue()];
    std::string text;
    for (const auto& [queue, count] : by_queue)
        text += (text.empty() ? "" : ", ") + pages_text(count) + " for " + queue;
    return text;
}

void KeptPages::submit() {
    if (pages_.empty()) return;
    submitter_.emplace();
    for (Pending& p : pages_) submitter_->submit(*p.record, p.number, std::move(p.page), p.options);
}

void KeptPages::finish() {
    if (!submitter_) return;
    const std::vector<Submitter::Failure> failures =
        submitter_->finish("waiting for the print service to accept the kept pages...");
    std::map<const RunRecord*, std::vector<Submitter::Failure>> by_run;
    for (const Submitter::Failure& f : failures) by_run[f.record].push_back(f);
    for (const auto& run : runs_) {
        const auto it = by_run.find(run.get());
        if (it == by_run.end()) run->remove();
        else std::fprintf(stderr, "keystrike: %s\n", failure_line(it->second).c_str());
    }
    if (submitter_->abandoned()) {
        for (auto& run : runs_) (void)run.release();  // a thread left to a hanging service may use them
    }
    submitter_.reset();
    runs_.clear();
}

}  // namespace ks::posix::cups
