// The entry point of the printing module: the table of what it makes.
#include "machine/posix/paper_module.h"
#include "machine/posix/printing/cups_channel.h"
#include "machine/posix/printing/cups_client.h"
#include "machine/posix/printing/paper_channel.h"

namespace ks::posix {

namespace {

std::unique_ptr<Channel> paper_channel(const std::string& out_path, const PaperSettings& settings) {
    return std::make_unique<PaperChannel>(out_path, settings);
}

void add_queues(std::vector<ListedPrinter>& printers) {
    std::string why;  // a print service that is not running has no queues to offer
    for (const cups::QueueState& q : cups::list_queues(why).value_or(std::vector<cups::QueueState>{})) {
        ListedPrinter p;
        p.target = "cups:" + q.name;
        p.kind = "CUPS printer";
        // The description the administrator gave, where it says more than the name.
        const bool info = !q.info.empty() && q.info != q.name;
        p.description = (info ? q.info + "; " : "") + q.state + (q.is_default ? ", the default" : "");
        printers.push_back(std::move(p));
    }
}

class Kept final : public KeptPagesOffer {
public:
    explicit Kept(const std::string& state_dir) : pages_(state_dir) {}
    int count() const override { return pages_.count(); }
    std::string summary() const override { return pages_.summary(); }
    void submit() override { pages_.submit(); }
    void release() override { pages_.release(); }
    int finish() override { return pages_.finish(); }

private:
    cups::KeptPages pages_;
};

std::unique_ptr<KeptPagesOffer> kept_pages(const std::string& state_dir) { return std::make_unique<Kept>(state_dir); }

constexpr PaperModuleTable Table{PaperModuleVersion, paper_channel, cups::make_cups_channel,
                                 cups::check_queue,  add_queues,    kept_pages};

}  // namespace

}  // namespace ks::posix

extern "C" const ks::posix::PaperModuleTable* keystrike_paper_module() { return &ks::posix::Table; }
