// keystrike typing onto page printers for real: a private print service with an A4 queue and a
// Letter queue on a real IPP Everywhere printer (ippeveprinter). What is checked is the
// document the printer received, after the service's filters: the sheet's size, 10 columns
// and 6 lines an inch, each typed line exactly once, all of it inside the printable area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "posix/cups_service.h"
#include "posix/ipp_printer.h"
#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

using std::chrono::seconds;

struct Box {
    int page = 0;  // from 1
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::string text;
};

struct Document {
    double width = 0;  // of its first page, in points
    double height = 0;
    int pages = 0;
    std::vector<Box> words;
};

Document read_document(const std::string& pdf) {
    Document d;
    std::string html;
    if (run_program({"pdftotext", "-bbox", pdf, "-"}, &html) != 0) return d;
    const std::regex item(
        R"re(<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="(-?[0-9.]+)" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            if (++d.pages == 1) {
                d.width = std::stod(m[1]);
                d.height = std::stod(m[2]);
            }
            continue;
        }
        d.words.push_back({d.pages, std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), m[7]});
    }
    return d;
}

// The printable area of a sheet, in points from its top-left corner.
struct Area {
    double left, top, right, bottom;
};

// ippeveprinter's sheets: 1/4 inch margins on Letter; 3.4 mm left and right, 1/4 inch top and
// bottom on A4.
constexpr double QuarterInch = 18.0;
constexpr double A4Side = 340 * 72.0 / 2540;
constexpr Area LetterArea{QuarterInch, QuarterInch, 612 - QuarterInch, 792 - QuarterInch};
constexpr Area A4Area{A4Side, QuarterInch, 595.276 - A4Side, 841.89 - QuarterInch};

std::string line_label(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "L%02d", n);
    return text;
}

// Types `count` lines "Lnn 0123456789", each printed as it is ended.
void type_lines(TmuxSession& t, int count) {
    for (int n = 1; n <= count; ++n) {
        const std::string line = line_label(n) + " 0123456789";
        t.type(line);
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(0) == line; }, seconds(20)))
            << "line " << n << "\n"
            << t.screen();
    }
}

// What the documents show of the typed lines: every one exactly once, at 7.2 pt a column and
// 12 pt a line, inside the area, the first at the area's top-left corner. lines_per_sheet: how
// many lines each sheet holds.
void expect_typed_lines(const std::vector<std::string>& documents, int count, double width, double height,
                        const Area& area, int lines_per_sheet) {
    std::map<std::string, int> seen;
    int line = 0;
    for (const std::string& pdf : documents) {
        const Document d = read_document(pdf);
        EXPECT_NEAR(d.width, width, 0.5) << pdf;
        EXPECT_NEAR(d.height, height, 0.5) << pdf;
        EXPECT_EQ(d.pages, 1) << pdf;
        const Box* previous = nullptr;
        int on_sheet = 0;
        for (size_t i = 0; i + 1 < d.words.size(); i += 2) {
            const Box& label = d.words[i];
            const Box& digits = d.words[i + 1];
            ++seen[label.text];
            ++line;
            ++on_sheet;
            EXPECT_EQ(label.text, line_label(line)) << pdf;
            EXPECT_EQ(digits.text, "0123456789") << pdf;
            // Ten columns: 72 pt; the digits four columns after the label.
            EXPECT_NEAR(digits.x_max - digits.x_min, 72.0, 0.5) << label.text;
            EXPECT_NEAR(digits.x_min - label.x_min, 4 * 7.2, 0.5) << label.text;
            EXPECT_GE(label.x_min, area.left - 0.5) << label.text;
            EXPECT_LE(digits.x_max, area.right + 0.5) << label.text;
            // The font's box stands up to 2.2 pt above its 12 pt line.
            EXPECT_GE(label.y_min, area.top - 2.5) << label.text;
            EXPECT_LE(label.y_max, area.bottom + 0.5) << label.text;
            if (previous) {
                EXPECT_NEAR(label.y_min - previous->y_min, 12.0, 0.3) << label.text;
            } else {
                // Column 1 at the left margin, line 1 at the top margin (its 12 pt line
                // begins there; the glyphs stand a little below its top).
                EXPECT_NEAR(label.x_min, area.left, 1.0) << label.text;
                EXPECT_NEAR(label.y_min, area.top, 3.0) << label.text;
            }
            previous = &label;
        }
        if (&pdf != &documents.back()) EXPECT_EQ(on_sheet, lines_per_sheet) << pdf;
        // What was measured on the received sheet, for the record.
        if (d.words.size() >= 4) {
            const Box& first = d.words[0];
            const Box& last = d.words[d.words.size() - 2];
            std::printf("received %s: %.2f x %.2f pt, %d lines, column %.3f pt, line %.3f pt, line 1 at x %.2f\n",
                        std::filesystem::path(pdf).filename().c_str(), d.width, d.height, on_sheet,
                        (d.words[1].x_max - d.words[1].x_min) / 10, (last.y_min - first.y_min) / (on_sheet - 1),
                        first.x_min);
        }
        // No ink outside the printable area (at 72 dpi, a pixel a point).
        const Ink ink = pdf_ink(pdf);
        ASSERT_GT(ink.width, 0) << pdf;
        const int inside = ink.dark(static_cast<int>(area.left), static_cast<int>(area.top),
                                    static_cast<int>(area.right) + 1, static_cast<int>(area.bottom) + 1);
        EXPECT_GT(inside, 0) << pdf;
        EXPECT_EQ(ink.dark(0, 0, ink.width, ink.height), inside) << pdf;
    }
    EXPECT_EQ(line, count);
    for (int n = 1; n <= count; ++n) EXPECT_EQ(seen[line_label(n)], 1) << line_label(n);
}

class PagePrintersOnce : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        KS_REQUIRE_OR_SKIP(IppEverywherePrinter::possible(why), why);
        KS_REQUIRE_OR_SKIP(printer_.start(why), why);
        KS_REQUIRE_OR_SKIP(service_.start(why), why);
        ASSERT_TRUE(service_.add_everywhere_queue("A4", printer_.uri(), "iso_a4_210x297mm", why)) << why;
        ASSERT_TRUE(service_.add_everywhere_queue("Letter", printer_.uri(), "na_letter_8.5x11in", why)) << why;
    }

    std::unique_ptr<TmuxSession> start(std::vector<std::string> args) {
        TmuxSession::Options options;
        options.args = std::move(args);
        options.env = {{"CUPS_SERVER", service_.socket()}, {"XDG_STATE_HOME", state_.path()}};
        return std::make_unique<TmuxSession>(options);
    }

    // Seventy lines typed to the target with the arguments; the documents the printer got.
    std::vector<std::string> print_seventy_lines(std::vector<std::string> args, size_t sheets) {
        auto t = start(std::move(args));
        EXPECT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen();
        type_lines(*t, 70);
        t->keys({"F7"});
        EXPECT_EQ(t->wait_exit(seconds(120)), 0) << t->work().read(".stderr");
        const auto documents = printer_.wait_for_documents(sheets);
        EXPECT_EQ(documents.size(), sheets) << t->work().read(".stderr") << printer_.log() << service_.error_log();
        return documents;
    }

    IppEverywherePrinter printer_;
    PrivateCups service_;
    TempDir state_;
};

TEST_F(PagePrintersOnce, SeventyLinesOnTheA4QueueKeepTheirSizeOnceEachInsideThePrintableArea) {
    // 805.89 pt of printable height: 67 whole lines a sheet.
    const auto documents = print_seventy_lines({"--lpt1", "cups:A4"}, 2);
    expect_typed_lines(documents, 70, 595.276, 841.89, A4Area, 67);
}

TEST_F(PagePrintersOnce, SeventyLinesOnTheLetterQueueKeepTheirSizeOnceEachInsideThePrintableArea) {
    // 756 pt of printable height: 63 whole lines a sheet.
    const auto documents = print_seventy_lines({"--lpt1", "cups:Letter"}, 2);
    expect_typed_lines(documents, 70, 612, 792, LetterArea, 63);
}

TEST_F(PagePrintersOnce, PaperSizeChoosesTheMediaOfTheJob) {
    const auto documents = print_seventy_lines({"--lpt1", "cups:A4", "--paper-size", "letter"}, 2);
    expect_typed_lines(documents, 70, 612, 792, LetterArea, 63);
}

// No queue at all: straight to the printer at its address, the same pages on its own media.
TEST_F(PagePrintersOnce, SeventyLinesStraightToThePrinterWithoutAQueue) {
    const auto documents = print_seventy_lines({"--lpt1", printer_.uri()}, 2);
    expect_typed_lines(documents, 70, 612, 792, LetterArea, 63);
}

// The printers DNS-SD finds are listed with the option that wires them; this test looks for its
// own printer only (others may be advertised on the machine's network).
TEST(IppDiscoveryOnce, TheListNamesAnAdvertisedPrinterWithTheOptionThatWiresIt) {
    std::string why;
    KS_REQUIRE_OR_SKIP(IppEverywherePrinter::possible(why), why);
    IppEverywherePrinter::Options options;
    options.name = "Keystrike listed printer " + std::to_string(getpid());
    options.advertise = true;
    IppEverywherePrinter printer(options);
    KS_REQUIRE_OR_SKIP(printer.start(why), why);
    TempDir home;
    std::string line;
    const bool listed = ks::test::poll_until(
        [&] {
            std::string out;
            run_program({keystrike_path(), "--list-printers"}, &out,
                        {"CUPS_SERVER=" + home.file("no-service.sock"), "HOME=" + home.path()});
            std::istringstream lines(out);
            while (std::getline(lines, line))
                if (line.find(options.name) != std::string::npos && line.rfind("ipp", 0) == 0) return true;
            return false;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(500));
    ASSERT_TRUE(listed) << printer.log();
    // "ipp://Keystrike%20listed...._ipp._tcp.local/  IPP Everywhere printer (DNS-SD) (...): ready,
    // wire it with --lpt1 ipp://..."
    const std::string uri = line.substr(0, line.find("  "));
    EXPECT_NE(line.find("IPP Everywhere printer (DNS-SD)"), std::string::npos) << line;
    EXPECT_NE(line.find("wire it with --lpt1 " + uri), std::string::npos) << line;
}

}  // namespace
}  // namespace ks::posix::test
