// The printing module (keystrike-paper.so) as the binary uses it: the paper: and cups: ports,
// the CUPS queues of --list-printers and the pages earlier runs kept. The module links the
// printer emulator, the drawing libraries and libcups, which most runs never need, so the
// binary loads it only when a run prints on paper or through CUPS (or has kept pages to
// print), and refuses one built for another version of its interface. Everything crosses as
// the plain C table of printing/module_interface.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/posix/paper_settings.h"
#include "machine/posix/ports/channel.h"
#include "machine/posix/printer_list.h"

struct ks_paper_module;
struct ks_kept_pages;

namespace ks::posix {

// The pages that runs before this one left unprinted, taken over from the state directory.
class KeptPagesOffer {
public:
    KeptPagesOffer(const ks_paper_module& module, ks_kept_pages* kept) : module_(module), kept_(kept) {}
    ~KeptPagesOffer();
    KeptPagesOffer(const KeptPagesOffer&) = delete;
    KeptPagesOffer& operator=(const KeptPagesOffer&) = delete;

    int count() const;
    // "2 pages for QUEUE, 1 page for OTHER"
    std::string summary() const;
    // Beside the run; the pages that may have been printed already (their journal cannot be
    // read whole) only with all.
    void submit(bool all);
    void release();  // left for a later run
    int finish();    // waits until they are accepted or kept, and reports; the pages left kept

private:
    const ks_paper_module& module_;
    ks_kept_pages* kept_;
};

class PaperModule {
public:
    explicit PaperModule(const ks_paper_module& table) : table_(table) {}

    // The ports of paper:OUT and cups:QUEUE targets; the printer category is read from the
    // settings file in the current directory.
    std::unique_ptr<Channel> paper_channel(const std::string& out_path, const PaperSettings& settings) const;
    std::unique_ptr<Channel> cups_channel(const std::string& queue, const PaperSettings& settings) const;
    // The start-up check of a cups: target: false with why when the print service answers that
    // the queue is not there.
    bool check_queue(const std::string& queue, std::string& why) const;
    // Appends the queues of the print service, as --list-printers lists them.
    void add_queues(std::vector<ListedPrinter>& printers) const;
    std::unique_ptr<KeptPagesOffer> kept_pages(const std::string& state_dir) const;

private:
    const ks_paper_module& table_;
};

// The module, loaded on the first call: from beside the binary (the build tree), then from
// where it is installed. nullptr with why, one phrase, when it cannot be loaded or does not
// fit this binary.
const PaperModule* paper_module(std::string& why);

// Where the pages printed through CUPS are kept: from XDG_STATE_HOME and HOME (either may be
// null); empty without both.
std::string state_directory(const char* xdg_state_home, const char* home);

// Whether the state directory holds pages that earlier runs kept (without loading the module).
bool has_kept_pages(const std::string& state_dir);

}  // namespace ks::posix
