// PDF, PNG and text out of one page model, checked by what they show.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <fstream>

#include "paper/paper_support.h"
#include "paper/render.h"
#include "paper/text_grid.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using posix::test::TempDir;
using test::model_ink;
using test::png_ink;
using test::run;
using test::show;

constexpr int Columns = 80;
constexpr int Rows = 66;

// A page with something in many places: the margin, the last column, the last line, an
// underline by backspace, bold, capitals and small letters, box drawing.
std::string sample_page() {
    std::string page =
        "Dear Sir,\r\n\r\n"
        "  the form you sent \x1b"
        "Ehas\x1b"
        "F arrived; \x1b-1thank you\x1b-0.\r\n"
        "word\b\b\b\b____ \xc9\xcd\xcd\xbb\r\n";
    for (int line = 5; line < 30; ++line) page += "\r\n";
    page += std::string(79, ' ') + "X\r\n";
    for (int line = 31; line < 66; ++line) page += "\r\n";
    return page + "last line";
}

RenderOptions letter() {
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("letter", why);
    return options;
}

TEST(PaperRender, PngShowsInkInEveryStruckCellAndNowhereElse) {
    const Interpreter paper = interpret(Profile::Epson, sample_page());
    ASSERT_EQ(paper.pages().size(), 1u);
    ASSERT_EQ(paper.pages()[0].strikes.back().y, 65 * Lpi6);
    TempDir dir;
    std::string why;
    RenderOptions options = letter();
    for (double dpi : {150.0, 100.0}) {
        options.dpi = dpi;
        ASSERT_TRUE(render_png(paper.pages(), options, dir.file("page.png"), why)) << why;
        EXPECT_EQ(show(png_ink(dir.file("page.png"), dpi, Columns, Rows)),
                  show(model_ink(paper.pages()[0], Columns, Rows)))
            << dpi << " dpi";
    }
}

TEST(PaperRender, PngWritesAFileAPage) {
    const Interpreter paper = interpret(Profile::Plain, "one\fTWO\f  three");
    TempDir dir;
    std::string why;
    std::vector<std::string> written;
    RenderOptions options = letter();
    options.dpi = 72;
    ASSERT_TRUE(render_png(paper.pages(), options, dir.file("out.png"), why, &written)) << why;
    EXPECT_EQ(written, (std::vector<std::string>{dir.file("out.png"), dir.file("out-2.png"), dir.file("out-3.png")}));
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(show(png_ink(written[i], 72, 10, 2)), show(model_ink(paper.pages()[i], 10, 2))) << written[i];
    }
}

TEST(PaperRender, PdfRendersBackToTheSameInkAndText) {
    KS_NEED_TOOL("pdftoppm");
    KS_NEED_TOOL("pdftotext");
    const Interpreter paper = interpret(Profile::Epson, sample_page());
    TempDir dir;
    std::string why;
    ASSERT_TRUE(render_pdf(paper.pages(), letter(), dir.file("out.pdf"), why)) << why;
    int status = 0;
    run("pdftoppm -r 150 -png -singlefile '" + dir.file("out.pdf") + "' '" + dir.file("back") + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(show(png_ink(dir.file("back.png"), 150, Columns, Rows)),
              show(model_ink(paper.pages()[0], Columns, Rows)));

    const std::string text = run("pdftotext -layout '" + dir.file("out.pdf") + "' -", &status);
    ASSERT_EQ(status, 0);
    for (const char* line : {"Dear Sir,", "the form you sent has arrived; thank you.", "last line", "X", "╔══╗"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    }
    // The sheet is the paper size asked for.
    const std::string info = run("pdfinfo '" + dir.file("out.pdf") + "'", &status);
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
}

TEST(PaperRender, PdfHasASheetAPageAndStaysSmall) {
    KS_NEED_TOOL("pdfinfo");
    std::string full;
    for (int i = 0; i < 66; ++i) {
        for (int c = 0; c < 80; ++c) full += static_cast<char>('!' + (i + c) % 90);
        full += "\r\n";
    }
    const Interpreter paper = interpret(Profile::Plain, full + full);
    ASSERT_EQ(paper.pages().size(), 2u);
    std::vector<uint8_t> pdf;
    std::string why;
    ASSERT_TRUE(render_pdf(paper.pages(), letter(), pdf, why)) << why;
    TempDir dir;
    dir.write("out.pdf", std::string(pdf.begin(), pdf.end()));
    int status = 0;
    const std::string info = run("pdfinfo '" + dir.file("out.pdf") + "'", &status);
    EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 2) << info;
    // A full page of text is a few kilobytes (the font subset is shared by the pages).
    EXPECT_LT(pdf.size(), 60'000u);
}

// A form made here: a box with a caption, in a colour of its own, on an A5 sheet.
void make_form(const std::string& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 419.528, 595.276);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0.6);
    cairo_rectangle(cr, 300, 500, 80, 60);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 150, 480);
    cairo_show_text(cr, "APPLICATION FORM");
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(PaperRender, FormShowsUnderTheStrikes) {
    TempDir dir;
    make_form(dir.file("form.pdf"));
    const Interpreter paper = interpret(Profile::Plain, "Name: Ada\fsecond sheet");
    RenderOptions options;  // the sheet follows the form
    options.form_path = dir.file("form.pdf");
    std::string why;
    const auto origin = parse_origin("20,30", why);
    ASSERT_TRUE(origin);
    options.origin_x_pt = origin->first;
    options.origin_y_pt = origin->second;
    options.dpi = 72;
    std::vector<std::string> pngs;
    ASSERT_TRUE(render_png(paper.pages(), options, dir.file("f.png"), why, &pngs)) << why;
    ASSERT_EQ(pngs.size(), 2u);
    for (size_t i = 0; i < pngs.size(); ++i) {
        // The strikes sit at the origin; the form's box (blue, 300..380 x 500..560 pt) is on
        // both sheets, its last page repeated.
        EXPECT_EQ(show(png_ink(pngs[i], 72, 12, 1, origin->first, origin->second)),
                  show(model_ink(paper.pages()[i], 12, 1)));
        cairo_surface_t* image = cairo_image_surface_create_from_png(pngs[i].c_str());
        ASSERT_EQ(cairo_image_surface_get_width(image), 420);
        const auto* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        const uint32_t box = reinterpret_cast<const uint32_t*>(data + 530 * stride)[340];
        EXPECT_LT((box >> 16) & 0xFF, 40u);
        EXPECT_GT(box & 0xFF, 120u);
        cairo_surface_destroy(image);
    }
    KS_NEED_TOOL("pdftotext");
    ASSERT_TRUE(render_pdf(paper.pages(), options, dir.file("f.pdf"), why)) << why;
    const std::string text = run("pdftotext '" + dir.file("f.pdf") + "' -");
    EXPECT_NE(text.find("APPLICATION FORM"), std::string::npos) << text;
    EXPECT_NE(text.find("Name: Ada"), std::string::npos) << text;
    EXPECT_NE(text.find("second sheet"), std::string::npos) << text;
}

TEST(PaperRender, FormThatIsNotAPdfIsRefused) {
    TempDir dir;
    dir.write("form.pdf", "not a pdf");
    RenderOptions options;
    options.form_path = dir.file("form.pdf");
    std::string why;
    EXPECT_FALSE(render_pdf({}, options, dir.file("out.pdf"), why));
    EXPECT_NE(why.find("form.pdf"), std::string::npos) << why;
}

TEST(PaperRender, PaperSizes) {
    struct Case {
        const char* text;
        double w;
        double h;
    };
    for (const Case& c :
         {Case{"a4", 595.276, 841.89}, Case{"Letter", 612, 792}, Case{"legal", 612, 1008}, Case{"A5", 419.528, 595.276},
          Case{"a3", 841.89, 1190.551}, Case{"executive", 522, 756}, Case{"210x297mm", 595.276, 841.89},
          Case{"8.5x11in", 612, 792}, Case{"100x50mm", 283.465, 141.732}, Case{"21x29.7cm", 595.276, 841.89},
          Case{"612x792pt", 612, 792}, Case{"0.5x200in", 36, 14400}}) {
        std::string why;
        const auto size = parse_paper_size(c.text, why);
        ASSERT_TRUE(size) << c.text << ": " << why;
        EXPECT_NEAR(size->width_pt, c.w, 0.01) << c.text;
        EXPECT_NEAR(size->height_pt, c.h, 0.01) << c.text;
    }
    for (const char* bad : {"", "a9000", "210x297", "x297mm", "0x0mm", "210x297furlong", "0.49x1in", "1x200.1in"}) {
        std::string why;
        EXPECT_FALSE(parse_paper_size(bad, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    TempDir dir;
    dir.write("papersize", "# the system's paper\nletter\n");
    EXPECT_EQ(default_paper_size(dir.file("papersize").c_str()).name, "letter");
    EXPECT_EQ(default_paper_size(dir.file("missing").c_str()).name, "a4");
    dir.write("bad", "tabloid-ish\n");
    EXPECT_EQ(default_paper_size(dir.file("bad").c_str()).name, "a4");
    // The system's way: $PAPERSIZE over $PAPERCONF over /etc/papersize.
    const char* saved_size = std::getenv("PAPERSIZE");
    const char* saved_conf = std::getenv("PAPERCONF");
    const std::string keep_size = saved_size ? saved_size : "";
    const std::string keep_conf = saved_conf ? saved_conf : "";
    setenv("PAPERCONF", dir.file("papersize").c_str(), 1);
    setenv("PAPERSIZE", "legal", 1);
    EXPECT_EQ(default_paper_size().name, "legal");
    unsetenv("PAPERSIZE");
    EXPECT_EQ(default_paper_size().name, "letter");
    if (saved_size) setenv("PAPERSIZE", keep_size.c_str(), 1);
    if (saved_conf) setenv("PAPERCONF", keep_conf.c_str(), 1);
    else unsetenv("PAPERCONF");
}

TEST(PaperRender, OutputFormatFollowsTheExtension) {
    const Interpreter paper = interpret(Profile::Epson, "ab\x1b~");
    TempDir dir;
    std::string why;
    ASSERT_TRUE(render_to_path(paper.pages(), paper.warnings(), letter(), dir.file("out.txt"), why)) << why;
    EXPECT_EQ(dir.read("out.txt"), text_grid(paper.pages(), paper.warnings()));
    EXPECT_NE(dir.read("out.txt").find("ESC ~"), std::string::npos);
    EXPECT_FALSE(render_to_path(paper.pages(), paper.warnings(), letter(), dir.file("out.doc"), why));
    EXPECT_NE(why.find(".pdf, .png or .txt"), std::string::npos);
    EXPECT_FALSE(render_to_path(paper.pages(), paper.warnings(), letter(), dir.file("no/such/dir/out.pdf"), why));
    EXPECT_NE(why.find("no/such/dir"), std::string::npos) << why;
}

}  // namespace
}  // namespace ks::paper
