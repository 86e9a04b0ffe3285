#include "paper/render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>
#include <poppler.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paper/draw_dots.h"
#include "paper/fonts.h"
#include "paper/text_grid.h"

namespace ks::paper {

namespace {

constexpr double PointsPerUnit = 72.0 / UnitsPerInch;
// An underline sits a little below the baseline (fonts.h places the glyphs).
constexpr double UnderlineGapUnits = 40;
// One row of dots of a 9-pin head, 1/72 inch.
constexpr double UnderlineThickness = UnitsPerInch / 72.0;
constexpr double BoldShiftUnits = UnitsPerInch / 120.0;
constexpr double DoubleStrikeShiftUnits = UnitsPerInch / 216.0;
constexpr double ItalicSlant = 0.2;

// The font matrix of a strike, in page units.
void set_font(cairo_t* cr, const GlyphPlacement& place, uint8_t attributes) {
    cairo_matrix_t matrix;
    const double slant = (attributes & attribute::Italic) ? -ItalicSlant * place.down : 0;
    cairo_matrix_init(&matrix, place.across, 0, slant, place.down, 0, 0);
    cairo_set_font_matrix(cr, &matrix);
}

// Draws one page's strikes, the context already in page units with the origin at the
// printer's top-left. A run of strikes on one line, left to right, with one width and one set
// of attributes, typeface and size goes out as one piece of text, so that the PDF's text reads as
// the line does; each glyph keeps its own exact position.
void draw_strikes(cairo_t* cr, const Page& page, bool with_text) {
    const Font* face = nullptr;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(cr, 0, 0, 0);

    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string text;
    const auto& strikes = page.strikes;
    size_t i = 0;
    while (i < strikes.size()) {
        const Strike& first = strikes[i];
        size_t end = i + 1;
        // Proportional characters each have their width; the font matrix does not depend on it.
        const bool any_width = first.attributes & attribute::Proportional;
        const Font& f = font_of(first);
        // A proportional face at a fixed pitch is scaled glyph by glyph: a run of one.
        const bool one_by_one = !any_width && !f.monospaced;
        while (!one_by_one && end < strikes.size() && strikes[end].y == first.y &&
               (any_width || strikes[end].width == first.width) && strikes[end].attributes == first.attributes &&
               strikes[end].face == first.face && strikes[end].size == first.size &&
               strikes[end].x >= strikes[end - 1].x + strikes[end - 1].width) {
            ++end;
        }
        if (&f != face) {
            cairo_set_font_face(cr, f.cairo_face);
            face = &f;
        }
        const GlyphPlacement place = place_glyph(first, f);
        glyphs.clear();
        clusters.clear();
        text.clear();
        for (size_t k = i; k < end; ++k) {
            const Strike& s = strikes[k];
            glyphs.push_back(cairo_glyph_t{glyph_index(f, s.glyph), static_cast<double>(s.x), s.y + place.baseline});
            const size_t before = text.size();
            append_utf8(text, s.glyph);
            clusters.push_back(cairo_text_cluster_t{static_cast<int>(text.size() - before), 1});
        }
        set_font(cr, place, first.attributes);
        if (with_text) {
            cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                                   static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                                   cairo_text_cluster_flags_t(0));
        } else {
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        // The second impression of bold and double-strike is ink, not text.
        auto strike_again = [&](double dx, double dy) {
            cairo_save(cr);
            cairo_translate(cr, dx, dy);
            cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            cairo_fill(cr);
            cairo_restore(cr);
        };
        if (first.attributes & attribute::Bold) strike_again(BoldShiftUnits, 0);
        if (first.attributes & attribute::DoubleStrike) strike_again(0, DoubleStrikeShiftUnits);
        if (first.attributes & attribute::Underline) {
            for (size_t k = i; k < end; ++k) {
                cairo_rectangle(cr, strikes[k].x, strikes[k].y + place.baseline + UnderlineGapUnits, strikes[k].width,
                                UnderlineThickness);
            }
            cairo_fill(cr);
        }
        i = end;
    }
}

// A PDF form: its pages are drawn under the strikes, the last one again for every page past it.
struct Form {
    PopplerDocument* document = nullptr;
    int page_count = 0;

    ~Form() {
        if (document) g_object_unref(document);
    }
    bool open(const std::string& path, std::string& why) {
        GError* error = nullptr;
        gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
        gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
        g_free(absolute);
        if (uri) {
            document = poppler_document_new_from_file(uri, nullptr, &error);
            g_free(uri);
        }
        if (!document) {
            why = path + ": " + (error ? error->message : "not a PDF");
            if (error) g_error_free(error);
            return false;
        }
        page_count = poppler_document_get_n_pages(document);
        if (page_count < 1) {
            why = path + ": the form has no pages";
            return false;
        }
        // A page poppler cannot build (a broken or looping page tree) is a fault of the form
        // now, not a blank sheet and a warning from GLib later.
        for (int i = 0; i < page_count; ++i) {
            PopplerPage* page = poppler_document_get_page(document, i);
            if (!page) {
                why = path + ": page " + std::to_string(i + 1) + " of the form cannot be read";
                return false;
            }
            g_object_unref(page);
        }
        return true;
    }
    PopplerPage* page(size_t index) const {
        const int i = static_cast<int>(std::min<size_t>(index, static_cast<size_t>(page_count - 1)));
        return poppler_document_get_page(document, i);
    }
};

struct Sheet {
    double width_pt;
    double height_pt;
};

Sheet sheet_for(const RenderOptions& options, const Form* form, size_t index) {
    if (options.paper) return {options.paper->width_pt, options.paper->height_pt};
    if (form && form->document) {
        if (PopplerPage* page = form->page(index)) {
            double w = 0;
            double h = 0;
            poppler_page_get_size(page, &w, &h);
            g_object_unref(page);
            if (w > 0 && h > 0) return {w, h};
        }
    }
    const PaperSize size = default_paper_size();
    return {size.width_pt, size.height_pt};
}

// The one drawing path of every output: the form's page, then the strikes, on a context whose
// user space is the sheet in points.
void draw_sheet(cairo_t* cr, const Page& page, size_t index, const RenderOptions& options, const Form* form,
                bool with_text) {
    if (form && form->document) {
        if (PopplerPage* form_page = form->page(index)) {
            cairo_save(cr);
            poppler_page_render_for_printing(form_page, cr);
            cairo_restore(cr);
            g_object_unref(form_page);
        }
    }
    cairo_save(cr);
    cairo_translate(cr, options.margins.left_pt + options.origin_x_pt, options.margins.top_pt + options.origin_y_pt);
    cairo_scale(cr, PointsPerUnit, PointsPerUnit);
    draw_strikes(cr, page, with_text);
    draw_dot_images(cr, page);
    cairo_restore(cr);
}

cairo_status_t append_to_buffer(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The libpng calls of write_png. libpng reports errors by longjmp to the setjmp here, so this
// frame holds nothing with a destructor and nothing that changes after the setjmp but the
// stream itself; row is the caller's buffer of one output row.
bool write_png_stream(FILE* file, const unsigned char* data, int width, int height, int stride, bool colour,
                      png_byte* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        png_byte* out = row;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[x];
            if (colour) {
                *out++ = static_cast<png_byte>(p >> 16);
                *out++ = static_cast<png_byte>(p >> 8);
                *out++ = static_cast<png_byte>(p);
            } else {
                *out++ = static_cast<png_byte>(p);  // black on white: every channel is the same
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes an RGB24 image as PNG: grey when it holds no colour (the usual page of black strikes
// on white), fast compression. cairo's own writer spends most of a page's time in zlib.
bool write_png(cairo_surface_t* surface, const std::string& path, bool colour, std::string& why) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * (colour ? 3 : 1));
    bool ok = write_png_stream(file, data, width, height, stride, colour, row.data());
    if (std::fclose(file) != 0) ok = false;
    if (!ok) why = path + ": cannot write the PNG";
    return ok;
}

bool ends_with(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

void load_font() { (void)font(); }

// ---- PDF ----

struct PdfWriter::State {
    RenderOptions options;
    Form form;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::vector<uint8_t> buffer;
    size_t pages = 0;
    bool closed = false;
};

PdfWriter::PdfWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

PdfWriter::~PdfWriter() {
    std::string why;
    if (!state_->closed) close(why);
}

namespace {

bool start_pdf(PdfWriter::State& s, cairo_surface_t* surface, std::string& why) {
    s.surface = surface;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        why = cairo_status_to_string(cairo_surface_status(surface));
        return false;
    }
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "keystrike-paper");
    s.cr = cairo_create(surface);
    return true;
}

bool prepare(PdfWriter::State& s, const RenderOptions& options, std::string& why) {
    if (!font().error.empty()) {
        why = font().error;
        return false;
    }
    s.options = options;
    return options.form_path.empty() || s.form.open(options.form_path, why);
}

}  // namespace

std::unique_ptr<PdfWriter> PdfWriter::to_file(const std::string& path, const RenderOptions& options, std::string& why) {
    auto state = std::make_unique<State>();
    if (!prepare(*state, options, why)) return nullptr;
    // Check that the file can be written first, for a clear message.
    if (FILE* probe = std::fopen(path.c_str(), "wb")) {
        std::fclose(probe);
    } else {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    const Sheet sheet = sheet_for(options, &state->form, 0);
    if (!start_pdf(*state, cairo_pdf_surface_create(path.c_str(), sheet.width_pt, sheet.height_pt), why)) {
        why = path + ": " + why;
        return nullptr;
    }
    return std::unique_ptr<PdfWriter>(new PdfWriter(std::move(state)));
}

std::unique_ptr<PdfWriter> PdfWriter::to_memory(const RenderOptions& options, std::string& why) {
    auto state = std::make_unique<State>();
    if (!prepare(*state, options, why)) return nullptr;
    const Sheet sheet = sheet_for(options, &state->form, 0);
    State* raw = state.get();
    if (!start_pdf(*raw,
                   cairo_pdf_surface_create_for_stream(append_to_buffer, &raw->buffer, sheet.width_pt, sheet.height_pt),
                   why)) {
        return nullptr;
    }
    return std::unique_ptr<PdfWriter>(new PdfWriter(std::move(state)));
}

void PdfWriter::add_page(const Page& page) {
    State& s = *state_;
    if (s.closed) return;
    const Sheet sheet = sheet_for(s.options, &s.form, s.pages);
    cairo_pdf_surface_set_size(s.surface, sheet.width_pt, sheet.height_pt);
    draw_sheet(s.cr, page, s.pages, s.options, &s.form, true);
    cairo_show_page(s.cr);
    ++s.pages;
}

bool PdfWriter::close(std::string& why) {
    State& s = *state_;
    if (s.closed) return true;
    // A document has at least one sheet: the blank page (or the bare form).
    if (s.pages == 0) add_page(Page{});
    s.closed = true;
    cairo_destroy(s.cr);
    cairo_surface_finish(s.surface);
    const cairo_status_t status = cairo_surface_status(s.surface);
    cairo_surface_destroy(s.surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        why = cairo_status_to_string(status);
        return false;
    }
    return true;
}

const std::vector<uint8_t>& PdfWriter::buffer() const { return state_->buffer; }

bool render_pdf(std::span<const Page> pages, const RenderOptions& options, const std::string& path, std::string& why) {
    auto writer = PdfWriter::to_file(path, options, why);
    if (!writer) return false;
    for (const Page& page : pages) writer->add_page(page);
    if (!writer->close(why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

bool render_pdf(std::span<const Page> pages, const RenderOptions& options, std::vector<uint8_t>& out,
                std::string& why) {
    auto writer = PdfWriter::to_memory(options, why);
    if (!writer) return false;
    for (const Page& page : pages) writer->add_page(page);
    if (!writer->close(why)) return false;
    out = writer->buffer();
    return true;
}

// ---- PNG ----

std::string png_page_path(const std::string& path, size_t index) {
    if (index == 0) return path;
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(index + 1) + path.substr(dot);
}

namespace {

// One page to one PNG file.
bool write_png_page(const Page& page, size_t index, const RenderOptions& options, const Form& form,
                    const std::string& file, std::string& why) {
    const double scale = options.dpi / 72.0;
    const Sheet sheet = sheet_for(options, &form, index);
    const int w = static_cast<int>(std::lround(sheet.width_pt * scale));
    const int h = static_cast<int>(std::lround(sheet.height_pt * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    draw_sheet(cr, page, index, options, &form, false);
    cairo_destroy(cr);
    const bool ok = write_png(surface, file, form.document != nullptr, why);
    cairo_surface_destroy(surface);
    return ok;
}

class PdfOutput : public PageOutput {
public:
    explicit PdfOutput(std::unique_ptr<PdfWriter> writer, std::string path)
        : writer_(std::move(writer)), path_(std::move(path)) {}
    void add_page(const Page& page) override { writer_->add_page(page); }
    bool close(std::span<const Warning>, std::string& why) override {
        if (writer_->close(why)) return true;
        why = path_ + ": " + why;
        return false;
    }

private:
    std::unique_ptr<PdfWriter> writer_;
    std::string path_;
};

class PngOutput : public PageOutput {
public:
    PngOutput(std::string path, const RenderOptions& options) : path_(std::move(path)), options_(options) {}
    bool start(std::string& why) {
        if (!font().error.empty()) {
            why = font().error;
            return false;
        }
        return options_.form_path.empty() || form_.open(options_.form_path, why);
    }
    void add_page(const Page& page) override {
        if (!fault_.empty()) return;
        if (!write_png_page(page, pages_, options_, form_, png_page_path(path_, pages_), fault_)) return;
        ++pages_;
    }
    bool close(std::span<const Warning>, std::string& why) override {
        if (pages_ == 0 && fault_.empty()) add_page(Page{});
        why = fault_;
        return fault_.empty();
    }

private:
    std::string path_;
    RenderOptions options_;
    Form form_;
    size_t pages_ = 0;
    std::string fault_;
};

class TextOutput : public PageOutput {
public:
    explicit TextOutput(std::string path) : path_(std::move(path)) {}
    bool start(std::string& why) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) why = path_ + ": " + std::strerror(errno);
        return file_ != nullptr;
    }
    ~TextOutput() override {
        if (file_) std::fclose(file_);
    }
    void add_page(const Page& page) override { write(text_grid_page(page, pages_++)); }
    bool close(std::span<const Warning> warnings, std::string& why) override {
        write(text_grid_warnings(warnings));
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed || failed_) {
            why = path_ + ": " + std::strerror(errno ? errno : EIO);
            return false;
        }
        return true;
    }

private:
    void write(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    }
    std::string path_;
    FILE* file_ = nullptr;
    size_t pages_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PageOutput> PageOutput::open(const std::string& path, const RenderOptions& options, std::string& why) {
    if (ends_with(path, ".pdf")) {
        auto writer = PdfWriter::to_file(path, options, why);
        if (!writer) return nullptr;
        return std::make_unique<PdfOutput>(std::move(writer), path);
    }
    if (ends_with(path, ".png")) {
        auto out = std::make_unique<PngOutput>(path, options);
        if (!out->start(why)) return nullptr;
        return out;
    }
    if (ends_with(path, ".txt")) {
        auto out = std::make_unique<TextOutput>(path);
        if (!out->start(why)) return nullptr;
        return out;
    }
    why = "'" + path + "' does not end in .pdf, .png or .txt";
    return nullptr;
}

PrintableArea printable_area(const RenderOptions& options) {
    Sheet sheet{0, 0};
    if (options.paper) {
        sheet = {options.paper->width_pt, options.paper->height_pt};
    } else {
        Form form;
        std::string why;
        const bool has_form = !options.form_path.empty() && form.open(options.form_path, why);
        sheet = sheet_for(options, has_form ? &form : nullptr, 0);
    }
    return paper::printable_area(sheet.width_pt, sheet.height_pt, options.margins, options.origin_x_pt,
                                 options.origin_y_pt);
}

bool render_png(std::span<const Page> pages, const RenderOptions& options, const std::string& path, std::string& why,
                std::vector<std::string>* written) {
    PngOutput out(path, options);
    if (!out.start(why)) return false;
    for (const Page& page : pages) {
        out.add_page(page);
    }
    if (!out.close({}, why)) return false;
    if (written) {
        for (size_t i = 0; i < std::max<size_t>(pages.size(), 1); ++i) written->push_back(png_page_path(path, i));
    }
    return true;
}

bool render_to_path(std::span<const Page> pages, std::span<const Warning> warnings, const RenderOptions& options,
                    const std::string& path, std::string& why) {
    auto out = PageOutput::open(path, options, why);
    if (!out) return false;
    for (const Page& page : pages) out->add_page(page);
    return out->close(warnings, why);
}

}  // namespace ks::paper

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration for the life of the process (tools/lsan.supp names it):
// the sanitizer's count of what it suppressed stays off stderr, where tests read the
// programs' messages.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
