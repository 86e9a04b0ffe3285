// The printing module (keystrike-paper.so): the paper: and cups: channels, the CUPS queues of
// --list-printers and the pages earlier runs kept. It links the drawing libraries and libcups,
// which most runs never need, so the binary loads it only when a run prints on paper or through
// CUPS. Its one entry point, keystrike_paper_module(), returns the table below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/posix/paper_settings.h"
#include "machine/posix/ports/channel.h"
#include "machine/posix/printer_list.h"

namespace ks::posix {

// The pages that runs before this one left unprinted (cups::KeptPages).
class KeptPagesOffer {
public:
    virtual ~KeptPagesOffer() = default;
    virtual int count() const = 0;
    // "2 pages for QUEUE, 1 page for OTHER"
    virtual std::string summary() const = 0;
    virtual void submit() = 0;   // beside the run
    virtual void release() = 0;  // left for a later run
    // Waits until the submitted pages are accepted or kept, and reports; how many stay kept.
    virtual int finish() = 0;
};

// Changes whenever the table or a type it passes changes: a module of another build is refused.
inline constexpr uint32_t PaperModuleVersion = 2;

struct PaperModuleTable {
    uint32_t version;
    std::unique_ptr<Channel> (*paper_channel)(const std::string& out_path, const PaperSettings& settings);
    std::unique_ptr<Channel> (*cups_channel)(const std::string& queue, const PaperSettings& settings);
    // The start-up check of a cups: target (cups::check_queue).
    bool (*check_queue)(const std::string& queue, std::string& why);
    // Appends the queues of the print service, as --list-printers lists them.
    void (*add_queues)(std::vector<ListedPrinter>& printers);
    std::unique_ptr<KeptPagesOffer> (*kept_pages)(const std::string& state_dir);
};

// The module's table, loaded on the first call: from beside the binary (the build tree), then
// from where it is installed. nullptr with why, one phrase, when it cannot be loaded.
const PaperModuleTable* paper_module(std::string& why);

// Whether the state directory holds pages that earlier runs kept (without loading the module).
bool has_kept_pages(const std::string& state_dir);

}  // namespace ks::posix

extern "C" const ks::posix::PaperModuleTable* keystrike_paper_module();
