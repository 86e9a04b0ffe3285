#include "machine/posix/printing/kept_pages.h"

#include <cstdio>
#include <map>

namespace ks::posix::cups {

KeptPages::KeptPages(const std::string& state_dir) {
    if (state_dir.empty()) return;
    for (const std::string& journal : RunRecord::journals(state_dir)) {
        std::unique_ptr<RunRecord> record = RunRecord::take_over(journal);
        if (!record) continue;
        // The pages are read again from every byte the run sent, as it read them.
        const auto profile = paper::profile_from_name(record->profile());
        paper::Interpreter interpreter(profile.value_or(paper::Profile::Plain));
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
            pages_.push_back({record.get(), number, page, saved_drawing(*record)});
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

int KeptPages::finish() {
    if (!submitter_) return 0;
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
    return static_cast<int>(failures.size());
}

}  // namespace ks::posix::cups
