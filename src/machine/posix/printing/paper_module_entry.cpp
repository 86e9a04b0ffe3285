// The entry point of the printing module: the table of plain functions (module_interface.h)
// over the module's paper: and cups: ports, the CUPS queues and the kept pages.
#include <memory>
#include <string>
#include <variant>

#include "machine/posix/printing/cups_channel.h"
#include "machine/posix/printing/cups_client.h"
#include "machine/posix/printing/kept_pages.h"
#include "machine/posix/printing/module_interface.h"
#include "machine/posix/printing/paper_channel.h"
#include "machine/posix/printing/queue_sheet.h"

struct ks_paper_port {
    std::variant<std::unique_ptr<ks::posix::PaperChannel>, std::unique_ptr<ks::posix::cups::CupsChannel>> sink;
};

struct ks_kept_pages {
    ks::posix::cups::KeptPages pages;
};

namespace ks::posix {

namespace {

std::string text(const char* s) { return s != nullptr ? s : ""; }

void put(ks_text_out out, const std::string& s) { out.put(out.context, s.c_str()); }

// The table's functions are noexcept: an exception of the module's never unwinds into the
// binary, which has a C++ runtime of its own (it ends the process here instead).

// The profile the options fix (unset: the printer category's), and how the pages are drawn.
std::optional<paper::Profile> fixed_profile(const ks_paper_settings& settings) {
    if (settings.profile == nullptr) return std::nullopt;
    return paper::profile_from_name(settings.profile);
}

// The options as given: the origin a point on the sheet (when given).
paper::RenderOptions given_options(const ks_paper_settings& settings) {
    paper::RenderOptions options;
    if (settings.size_name != nullptr)
        options.paper = paper::PaperSize{settings.width_pt, settings.height_pt, settings.size_name};
    options.form_path = text(settings.form);
    if (settings.margins_given)
        options.margins = {settings.margins_pt[0], settings.margins_pt[1], settings.margins_pt[2],
                           settings.margins_pt[3]};
    options.origin_x_pt = settings.origin_x_pt;
    options.origin_y_pt = settings.origin_y_pt;
    return options;
}

// How paper: draws: on the sheet and printable area of a queue (--paper-queue), as cups: on that
// queue would, else on the paper and margins given; the origin from the printable area's corner.
paper::RenderOptions render_options(const ks_paper_settings& settings) {
    if (settings.queue != nullptr)
        return cups::queue_sheet(settings.queue, given_options(settings), settings.origin_given != 0).options;
    paper::RenderOptions options = given_options(settings);
    if (settings.origin_given) {
        options.origin_x_pt -= options.margins.left_pt;
        options.origin_y_pt -= options.margins.top_pt;
    }
    return options;
}

cups::CupsSettings cups_settings(const ks_paper_settings& settings) {
    cups::CupsSettings s;
    s.options = given_options(settings);
    s.origin_given = settings.origin_given != 0;
    for (size_t i = 0; i < settings.print_option_count; ++i) s.print_options.emplace_back(settings.print_options[i]);
    return s;
}

ks_paper_port* open_paper(const char* out_path, const char* bytes_path, const ks_paper_settings* settings,
                          const char* settings_file) noexcept {
    // Given a queue's or a sheet's margins, the preview is of a page printer's pages.
    const bool page_printer = settings->queue != nullptr || settings->margins_given != 0;
    return new ks_paper_port{std::make_unique<PaperChannel>(out_path, bytes_path, fixed_profile(*settings),
                                                            render_options(*settings), settings_file, page_printer)};
}

ks_paper_port* open_cups(const char* queue, const ks_paper_settings* settings, const char* settings_file,
                         const char* state_dir) noexcept {
    return new ks_paper_port{std::make_unique<cups::CupsChannel>(queue, fixed_profile(*settings),
                                                                 cups_settings(*settings), state_dir, settings_file)};
}

int take(ks_paper_port* port, uint8_t byte) noexcept {
    return std::visit([byte](auto& sink) { return sink->take(byte) ? 1 : 0; }, port->sink);
}

void settings_written(ks_paper_port* port) noexcept {
    std::visit([](auto& sink) { sink->settings_saved(); }, port->sink);
}

int status(ks_paper_port* port, ks_text_out text) noexcept {
    auto* cups = std::get_if<std::unique_ptr<cups::CupsChannel>>(&port->sink);
    if (cups == nullptr) return 0;
    const std::string waiting = (*cups)->status();
    if (waiting.empty()) return (*cups)->busy() ? 2 : 0;
    put(text, waiting);
    return 1;
}

void close(ks_paper_port* port) noexcept { delete port; }

int check_queue(const char* queue, ks_text_out why) noexcept {
    std::string reason;
    if (cups::check_queue(queue, reason)) return 1;
    put(why, reason);
    return 0;
}

void list_queues(void* context, void (*add)(void*, const char*, const char*, const char*, const char*)) noexcept {
    std::string why;
    const auto queues = cups::list_queues(why);
    // The printers DNS-SD finds need no queue: an ipp:// target prints to them.
    for (const cups::NetworkPrinter& p : cups::network_printers())
        add(context, p.uri.c_str(), "IPP Everywhere printer (DNS-SD)", p.description.c_str(), "");
    if (!queues) {
        // One line for a print service that cannot be reached.
        add(context, "", "CUPS", why.c_str(), "");
        return;
    }
    for (const cups::QueueState& q : *queues) {
        // The description the administrator gave, where it says more than the name.
        const bool info = !q.info.empty() && q.info != q.name;
        const std::string description =
            (info ? q.info : "") + (info && q.is_default ? "; " : "") + (q.is_default ? "the default" : "");
        const std::string state = q.state + (q.reason.empty() ? "" : " (" + q.reason + ")");
        add(context, ("cups:" + q.name).c_str(), "CUPS printer", description.c_str(), state.c_str());
    }
}

ks_kept_pages* kept_take_over(const char* state_dir) noexcept { return new ks_kept_pages{cups::KeptPages(state_dir)}; }
int kept_count(const ks_kept_pages* kept) noexcept { return kept->pages.count(); }
void kept_summary(const ks_kept_pages* kept, ks_text_out summary) noexcept { put(summary, kept->pages.summary()); }
void kept_submit(ks_kept_pages* kept, int all) noexcept { kept->pages.submit(all != 0); }
void kept_release(ks_kept_pages* kept) noexcept { kept->pages.release(); }
int kept_finish(ks_kept_pages* kept) noexcept { return kept->pages.finish(); }
void kept_free(ks_kept_pages* kept) noexcept { delete kept; }

constexpr ks_paper_module Table{
    KS_PAPER_MODULE_FINGERPRINT,
    open_paper,
    open_cups,
    take,
    settings_written,
    status,
    close,
    check_queue,
    list_queues,
    kept_take_over,
    kept_count,
    kept_summary,
    kept_submit,
    kept_release,
    kept_finish,
    kept_free,
};

}  // namespace

}  // namespace ks::posix

extern "C" __attribute__((visibility("default"))) const ks_paper_module* keystrike_paper_module(void) {
    return &ks::posix::Table;
}
