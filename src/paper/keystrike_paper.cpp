// keystrike-paper: the page a printer would make of a file of printer bytes, as PDF, PNG or
// text, or drawn live in the terminal while the file grows.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "paper/page_model.h"
#include "paper/render.h"
#include "paper/watch.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

const char Usage[] =
    "Usage: keystrike-paper INPUT.prn [--profile NAME] [--paper SIZE] [--margins EDGES]\n"
    "                       [--form FORM.pdf [--origin X,Y]] [--dpi N] -o OUT.pdf|OUT.png|OUT.txt\n"
    "       keystrike-paper --watch INPUT.prn [--profile NAME]\n"
    "\n"
    "Shows the page that a printer would make of the bytes in INPUT.prn (- for standard input).\n"
    "  -p, --profile NAME  plain (a text printer, the default), epson (9-pin ESC/P), epson24 (24-pin\n"
    "                      ESC/P2) or diablo (daisy wheel);\n"
    "                      --watch follows the printer category in Keystrike's settings file without it\n"
    "  -s, --paper SIZE    a4, letter, legal or WxH in mm or in (210x297mm); default /etc/papersize, else a4\n"
    "  -m, --margins EDGES the sheet's unprintable edges LEFT,TOP,RIGHT,BOTTOM, or one for all, in mm\n"
    "                      (or with a unit: 0.25in); default none, the whole sheet is printable\n"
    "  -f, --form FORM.pdf print over the pages of a PDF form (its last page repeats)\n"
    "  -g, --origin X,Y    where the printer's left margin and top of form lie on the sheet, in mm\n"
    "                      from the printable area's corner (or with a unit: 0.5in,10mm); default 0,0\n"
    "  -r, --dpi N         resolution of PNG output (default 150)\n"
    "  -o, --output OUT    the file to write; its extension chooses PDF, PNG (one file a page:\n"
    "                      OUT.png, OUT-2.png, ...) or the text grid (.txt)\n"
    "  -w, --watch         draw the current page in the terminal as the file grows (q to quit)\n"
    "  -h, --help          show this text\n"
    "  -V, --version       show the version\n";

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "keystrike-paper: %s\n", message.c_str());
    return status;
}

// Feeds the whole file, a piece at a time: a file of any length, or one that grows while it is
// read, costs only the piece and the page at hand.
bool feed_file(const std::string& path, ks::paper::Interpreter& paper, std::string& why) {
    FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> buffer(1 << 16);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        paper.feed(std::span<const uint8_t>(buffer.data(), n));
    }
    const bool failed = std::ferror(in) != 0;
    if (failed) why = path + ": " + std::strerror(errno);
    if (in != stdin) std::fclose(in);
    return !failed;
}

// Ink that falls off the sheet is lost on paper: each line of it is named on standard error.
void report_off_sheet(const ks::paper::Interpreter& paper) {
    constexpr int Shown = 20;
    int shown = 0;
    uint64_t more = paper.warnings_dropped();
    for (const ks::paper::Warning& w : paper.warnings()) {
        if (w.kind != ks::paper::Warning::Kind::OffSheet) continue;
        if (shown == Shown) {
            ++more;
            continue;
        }
        std::fprintf(stderr, "keystrike-paper: page %zu, %s\n", w.page + 1, w.text.c_str());
        ++shown;
    }
    if (shown > 0 && more > 0) {
        std::fprintf(stderr, "keystrike-paper: and %llu more warnings (write OUT.txt for them all)\n",
                     static_cast<unsigned long long>(more));
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ks::paper;
    static const option Options[] = {{"profile", required_argument, nullptr, 'p'},
                                     {"paper", required_argument, nullptr, 's'},
                                     {"form", required_argument, nullptr, 'f'},
                                     {"origin", required_argument, nullptr, 'g'},
                                     {"dpi", required_argument, nullptr, 'r'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"margins", required_argument, nullptr, 'm'},
                                     {"watch", no_argument, nullptr, 'w'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'V'},
                                     {nullptr, 0, nullptr, 0}};
    std::optional<Profile> profile;  // plain for files; the category in force for --watch
    RenderOptions render;
    std::string output;
    bool watch = false;
    std::string why;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":p:s:m:f:g:r:o:whV", Options, nullptr)) != -1) {
        switch (c) {
            case 'p':
                profile = profile_from_name(optarg);
                if (!profile)
                    return fail(std::string("unknown profile '") + optarg + "' (plain, epson, epson24 or diablo)",
                                ExitUsage);
                break;
            case 's':
                render.paper = parse_paper_size(optarg, why);
                if (!render.paper) return fail(why, ExitUsage);
                break;
            case 'm': {
                const auto margins = parse_margins(optarg, why);
                if (!margins) return fail(why, ExitUsage);
                render.margins = *margins;
                break;
            }
            case 'f': render.form_path = optarg; break;
            case 'g': {
                const auto origin = parse_origin(optarg, why);
                if (!origin) return fail(why, ExitUsage);
                render.origin_x_pt = origin->first;
                render.origin_y_pt = origin->second;
                break;
            }
            case 'r': {
                char* end = nullptr;
                const double dpi = std::strtod(optarg, &end);
                if (end == optarg || *end != '\0' || !(dpi >= 10 && dpi <= 1200)) {
                    return fail(std::string("'") + optarg + "' is not a resolution from 10 to 1200 dpi", ExitUsage);
                }
                render.dpi = dpi;
                break;
            }
            case 'o': output = optarg; break;
            case 'w': watch = true; break;
            case 'h': std::fputs(Usage, stdout); return 0;
            case 'V': std::printf("keystrike-paper %s\n", KS_VERSION); return 0;
            case ':': return fail(std::string(argv[optind - 1]) + " needs a value (try --help)", ExitUsage);
            default: return fail(std::string("unknown option '") + argv[optind - 1] + "' (try --help)", ExitUsage);
        }
    }
    if (optind + 1 != argc) {
        return fail(optind == argc ? "which INPUT.prn? (try --help)" : "one INPUT.prn only (try --help)", ExitUsage);
    }
    const std::string input = argv[optind];
    if (watch) {
        if (!output.empty()) return fail("--watch draws in the terminal; it takes no -o", ExitUsage);
        return watch_file(input, profile, why) ? 0 : fail(why, ExitFailure);
    }
    if (output.empty()) return fail("where to? -o OUT.pdf, OUT.png or OUT.txt (try --help)", ExitUsage);

    if (input != "-" && access(input.c_str(), R_OK) != 0) return fail(input + ": " + std::strerror(errno), ExitFailure);
    auto out = PageOutput::open(output, render, why);
    if (!out) return fail(why, ExitFailure);
    // Each page is drawn as soon as it is finished and then dropped.
    InterpreterOptions options;
    options.area = printable_area(render);
    options.keep_pages = false;
    Interpreter paper(profile.value_or(Profile::Plain), options);
    paper.on_page_finished([&](const Page& page, size_t) { out->add_page(page); });
    const bool read = feed_file(input, paper, why);
    paper.finish();
    report_off_sheet(paper);
    std::string close_why;
    if (!out->close(paper.warnings(), close_why)) return fail(close_why, ExitFailure);
    return read ? 0 : fail(why, ExitFailure);
}
