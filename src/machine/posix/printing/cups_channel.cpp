#include "machine/posix/printing/cups_channel.h"

#include <cstdio>

#include "machine/posix/printing/cups_client.h"

namespace ks::posix::cups {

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
        if (page.blank() || !record_) return;
        submitter_.submit(*record_, ++inked_pages_, page, sheet_.options);
    });
}

CupsChannel::~CupsChannel() { close(); }

std::string CupsChannel::status() const {
    const Submitter::Waiting waiting = submitter_.waiting();
    if (waiting.pages == 0) return {};
    const std::string queue = queue_.empty() ? "the default printer" : queue_;
    // The reason without the queue's name it starts with.
    std::string why = waiting.why;
    if (why.rfind(queue_ + ": ", 0) == 0) why.erase(0, queue_.size() + 2);
    return pages_text(waiting.pages) + " waiting for " + queue + (why.empty() ? "" : " (" + why + ")");
}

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
        save_drawing(*record_, sheet_.options, sheet_.media, print_options_);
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

}  // namespace ks::posix::cups
