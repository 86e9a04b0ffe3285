// A port wired to a CUPS queue (cups:QUEUE, or cups: for the default destination): the bytes
// are built into pages on paper as a printer of the profile would print them, and each page
// that has ink, once finished (a form feed, a feed past the page length, the end of the run),
// is drawn to PDF and submitted to the queue as one job, "Keystrike page N". The port is
// paper, so it takes every byte at once (the binary answers for it as an always-ready port);
// submitting runs on a thread of its own and never holds up typing (cups_submitter.h). Every
// byte and every finished page is kept in the state directory until the print service has
// accepted the page (cups_spool.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/posix/printing/cups_spool.h"
#include "machine/posix/printing/cups_submitter.h"
#include "machine/posix/printing/queue_sheet.h"
#include "paper/page_model.h"
#include "paper/render.h"

namespace ks::posix::cups {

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

    // "1 page waiting for Office (stopped: paper jam)" while pages wait for the print service;
    // empty when none does.
    std::string status() const;
    // Pages are on their way to the print service.
    bool busy() const { return submitter_.busy(); }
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

}  // namespace ks::posix::cups
