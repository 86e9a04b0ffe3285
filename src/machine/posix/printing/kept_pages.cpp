#include "machine/posix/printing/kept_pages.h"

#include <cstdio>
#include <map>

#include "common/printable_text.h"

namespace ks::posix::cups {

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
            if (page.blank()) continue;
            ++number;
            if (record->done(number)) continue;
            pages_.push_back({record.get(), number, page, drawing, !record->whole()});
            pending = true;
        }
        if (pending) runs_.push_back(std::move(record));
        else record->remove();
    }
}

int KeptPages::doubtful() const {
    int n = 0;
    for (const Pending& p : pages_) n += p.doubtful ? 1 : 0;
    return n;
}

std::string KeptPages::summary() const {
    std::map<std::string, int> by_queue;
    for (const Pending& p : pages_) ++by_queue[p.record->queue().empty() ? "the default printer" : p.record->queue()];
    std::string text;
    for (const auto& [queue, count] : by_queue)
        text += (text.empty() ? "" : ", ") + pages_text(count) + " for " + printable(queue);
    if (const int d = doubtful()) {
        text += " (" + (d == count() ? std::string(d == 1 ? "it" : "all of them") : std::to_string(d) + " of them") +
                " may have been printed already: " + (d == 1 ? "its" : "their") + " journal cannot be read whole)";
    }
    return text;
}

void KeptPages::submit(bool all) {
    if (pages_.empty()) return;
    submitter_.emplace();
    for (Pending& p : pages_) {
        if (p.doubtful && !all) left_.push_back(std::move(p));
        else submitter_->submit(*p.record, p.number, std::move(p.page), p.options);
    }
}

int KeptPages::finish() {
    if (!submitter_) return 0;
    const std::vector<Submitter::Failure> failures =
        submitter_->finish("waiting for the print service to accept the kept pages...");
    std::map<const RunRecord*, std::vector<Submitter::Failure>> by_run;
    for (const Submitter::Failure& f : failures) by_run[f.record].push_back(f);
    std::map<const RunRecord*, std::vector<int>> doubtful;
    for (const Pending& p : left_) doubtful[p.record].push_back(p.number);
    for (const auto& run : runs_) {
        const auto it = by_run.find(run.get());
        const auto left = doubtful.find(run.get());
        if (it != by_run.end()) std::fprintf(stderr, "keystrike: %s\n", failure_line(it->second).c_str());
        if (left != doubtful.end()) {
            std::string pages;
            for (int n : left->second) pages += (pages.empty() ? "" : ", ") + std::to_string(n);
            const bool one = left->second.size() == 1;
            std::fprintf(stderr,
                         "keystrike: %s %s of %s may have been printed already (%s cannot be read whole): kept in %s; "
                         "'keystrike --resubmit=all' prints %s\n",
                         one ? "page" : "pages", pages.c_str(),
                         run->queue().empty() ? "the default printer" : run->queue().c_str(),
                         run->journal_path().c_str(), run->raw_path().c_str(), one ? "it" : "them");
        }
        if (it == by_run.end() && left == doubtful.end()) run->remove();
    }
    const int kept = static_cast<int>(failures.size() + left_.size());
    if (submitter_->abandoned()) {
        for (auto& run : runs_) (void)run.release();  // a thread left to a hanging service may use them
    }
    submitter_.reset();
    runs_.clear();
    left_.clear();
    return kept;
}

}  // namespace ks::posix::cups
