// The pages that runs before this one left unprinted in the state directory (the print service
// was down, or the run died), read again from the bytes each run kept, and submitted when the
// user says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/posix/printing/cups_spool.h"
#include "machine/posix/printing/cups_submitter.h"
#include "paper/page_model.h"
#include "paper/render.h"

namespace ks::posix::cups {

class KeptPages {
public:
    // Takes over the runs in state_dir that are over and still have pages to print.
    explicit KeptPages(const std::string& state_dir);
    int count() const { return static_cast<int>(pages_.size()); }
    // The pages whose journal could not be read whole: they may have been printed already.
    int doubtful() const;
    // "2 pages for QUEUE, 1 page for OTHER", and how many of them may have been printed.
    std::string summary() const;
    // Submits them (beside the run); the doubtful ones only with all, else they stay kept.
    void submit(bool all);
    // Leaves them for a later run.
    void release() {
        pages_.clear();
        runs_.clear();
    }
    // Waits until they are accepted or kept, and reports as a channel does, naming the
    // doubtful pages left kept. The number of pages left kept.
    int finish();

private:
    struct Pending {
        RunRecord* record;
        int number;
        paper::Page page;
        paper::RenderOptions options;  // as the run that kept it drew its pages
        bool doubtful = false;
    };
    std::vector<std::unique_ptr<RunRecord>> runs_;
    std::vector<Pending> pages_;
    std::vector<Pending> left_;  // doubtful pages not submitted
    std::optional<Submitter> submitter_;
};

}  // namespace ks::posix::cups
