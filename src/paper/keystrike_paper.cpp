// keystrike-paper: the page a printer would make of a file of printer bytes, as PDF, PNG or
// text, or drawn live in the terminal while the file grows.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "paper/page_model.h"
#include "paper/render.h"
#include "paper/watch.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

const char Usage[] =
    "Usage: keystrike-paper INPUT.prn [--profile NAME] [--paper SIZE] [--form FORM.pdf [--origin X,Y]]\n"
    "                       [--dpi N] -o OUT.pdf|OUT.png|OUT.txt\n"
    "       keystrike-paper --watch INPUT.prn [--profile NAME]\n"
    "\n"
    "Shows the page that a printer would make of the bytes in INPUT.prn (- for standard input).\n"
    "  -p, --profile NAME  plain (a text printer, the default), epson (ESC/P) or diablo (daisy wheel);\n"
    "                      --watch follows the printer category in Keystrike's settings file without it\n"
    "  -s, --paper SIZE    a4, letter, legal or WxH in mm or in (210x297mm); default /etc/papersize, else a4\n"
    "  -f, --form FORM.pdf print over the pages of a PDF form (its last page repeats)\n"
    "  -g, --origin X,Y    where the printer's left margin and top of form lie on the sheet, in mm\n"
    "                      (or with a unit: 0.5in,10mm); default 0,0\n"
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

bool read_all(const std::string& path, std::string& bytes, std::string& why) {
    if (path == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ks::paper;
    static const option Options[] = {
        {"profile", required_argument, nullptr, 'p'}, {"paper", required_argument, nullptr, 's'},
        {"form", required_argument, nullptr, 'f'},    {"origin", required_argument, nullptr, 'g'},
        {"dpi", required_argument, nullptr, 'r'},     {"output", required_argument, nullptr, 'o'},
        {"watch", no_argument, nullptr, 'w'},         {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0}};
    std::optional<Profile> profile;  // plain for files; the category in force for --watch
    RenderOptions render;
    std::string output;
    bool watch = false;
    std::string why;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":p:s:f:g:r:o:whV", Options, nullptr)) != -1) {
        switch (c) {
            case 'p':
                profile = profile_from_name(optarg);
                if (!profile)
                    return fail(std::string("unknown profile '") + optarg + "' (plain, epson or diablo)", ExitUsage);
                break;
            case 's':
                render.paper = parse_paper_size(optarg, why);
                if (!render.paper) return fail(why, ExitUsage);
                break;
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

    std::string bytes;
    if (!read_all(input, bytes, why)) return fail(why, ExitFailure);
    const Interpreter pages = interpret(profile.value_or(Profile::Plain), bytes);
    if (!render_to_path(pages.pages(), pages.warnings(), render, output, why)) return fail(why, ExitFailure);
    return 0;
}
