// The pages printed through CUPS, kept in the user's state directory
// ($XDG_STATE_HOME/keystrike, ~/.local/state/keystrike) until the print service has accepted
// them, so that nothing is lost when the service is down or the program dies:
//   cups-STAMP.prn      every byte sent to the port, appended as it is sent; the source of
//                       every page (a run that died is read again from it)
//   cups-STAMP.journal  the queue and the profile, then a line for each job the service gave
//                       a page ("job N ID"), for each page it accepted ("done N") and for
//                       each change of profile ("profile-at OFFSET NAME"); how the pages
//                       are drawn ("sheet W H NAME", "origin X Y", "form PATH")
//   cups-STAMP-page-N.pdf  each finished page until it is accepted
// A run holds a lock on its .prn for as long as it lives; a .prn whose lock is free belongs to
// a run that ended with pages not accepted, or died.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "paper/render.h"

namespace ks::posix::cups {

class RunRecord {
public:
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // A new record in directory (created if need be) for a run on queue, locked.
    static std::unique_ptr<RunRecord> create(const std::string& directory, const std::string& queue,
                                             const std::string& profile, std::string& why);
    // The record of the journal at path if its run is over (it is locked then for this
    // process); nullptr while its run lives or when it cannot be read.
    static std::unique_ptr<RunRecord> take_over(const std::string& journal_path);
    // The journals in directory, oldest first.
    static std::vector<std::string> journals(const std::string& directory);

    // Appends a byte to the .prn and hands it to the kernel at once.
    bool append(uint8_t byte);
    // The whole .prn.
    std::string raw_bytes() const;

    const std::string& queue() const { return queue_; }
    const std::string& profile() const { return profile_; }
    // A setting of how the pages are drawn, as written with set_drawing ("" when none).
    std::string drawing(const std::string& key) const;
    void set_drawing(const std::string& key, const std::string& value);
    // The profile changes, by the offset of the first byte read with the new one.
    const std::vector<std::pair<uint64_t, std::string>>& profile_switches() const { return switches_; }
    std::string raw_path() const { return base_ + ".prn"; }
    std::string journal_path() const { return base_ + ".journal"; }
    std::string pdf_path(int page) const { return base_ + "-page-" + std::to_string(page) + ".pdf"; }

    // The journal was read whole: every line one this program writes, the last one ended. A
    // journal that was not is never trusted to say that a page is unprinted: its pages may
    // have been printed already.
    bool whole() const { return whole_; }

    // What the journal says of a page.
    int job_of(int page) const;  // 0 if none was recorded
    bool done(int page) const;

    // Each line is on disk before the call returns.
    void record_job(int page, int job_id);
    void record_done(int page);
    void record_profile(uint64_t offset, const std::string& profile);

    // Every page accepted: the files go.
    void remove();

private:
    RunRecord(std::string base, int raw_fd);
    bool read_journal();
    void write_line(const std::string& line);

    std::string base_;
    int raw_fd_ = -1;
    int journal_fd_ = -1;
    std::string queue_;
    std::string profile_;
    mutable std::mutex mutex_;  // the journal is written by the submitter, read by the channel
    std::map<int, int> jobs_;
    std::set<int> done_;
    std::vector<std::pair<uint64_t, std::string>> switches_;
    std::map<std::string, std::string> drawing_;
    bool whole_ = true;
};

// How the pages are drawn and sent goes into the journal ("sheet W H NAME", "margins L T R B",
// "area-origin X Y", "form PATH", "media KEYWORD", "print-option-N NAME=VALUE", "started DATE
// TIME"), so that a later run draws a kept page the same and sends it with the same attributes.
void save_drawing(RunRecord& record, const paper::RenderOptions& options, const std::string& media,
                  const std::vector<std::string>& print_options);
paper::RenderOptions saved_drawing(const RunRecord& record);
std::vector<std::string> saved_print_options(const RunRecord& record);
// "Keystrike 2026-12-25 14:03 page 2": the job of page number of the run.
std::string job_title(const RunRecord& record, int number);
// The page model of a page printer on the options' sheet: pages of its printable area's whole
// lines, never longer.
paper::InterpreterOptions page_printer(const paper::RenderOptions& options, bool keep_pages);

}  // namespace ks::posix::cups
