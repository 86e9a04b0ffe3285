// Drawing pages on sheets: PDF (one page a sheet, real text in DejaVu Sans Mono, each glyph at
// its exact position) and PNG (one file a page), either on blank paper or over the pages of a
// PDF form. PNG and PDF over a form are drawn through cairo; PDF on blank paper is written by
// the program's own PDF writer (pdf_text.h), at the same places.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/page_model.h"
#include "paper/paper_size.h"

namespace ks::paper {

struct RenderOptions {
    std::optional<PaperSize> paper;  // unset: the form's page size, else the system's default
    Margins margins;                 // the sheet's unprintable edges
    double origin_x_pt = 0;          // where the printer's left margin and top of form land,
    double origin_y_pt = 0;          // from the printable area's top-left corner
    std::string form_path;           // a PDF form to print on; empty for blank paper
    double dpi = 150;                // PNG only
};

// The printable area of the first sheet the options give (the paper, else the form's first
// page, else the system's paper) with their margins and origin: what the interpreter is to
// lay its pages out on.
PrintableArea printable_area(const RenderOptions& options);

// Draws pages one at a time into a PDF, so that a consumer can hand each finished page on.
// All its work happens in the calling thread; writers (and the other functions here) may run
// in several threads at once, each writer in one thread.
class PdfWriter {
public:
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // A writer to a file, or to memory (buffer() after close()). Fails with why when the file
    // cannot be created or the form cannot be read.
    static std::unique_ptr<PdfWriter> to_file(const std::string& path, const RenderOptions& options, std::string& why);
    static std::unique_ptr<PdfWriter> to_memory(const RenderOptions& options, std::string& why);

    void add_page(const Page& page);
    // Ends the document; false with why on a write error.
    bool close(std::string& why);
    // The document's bytes, for a writer to memory, once closed.
    const std::vector<uint8_t>& buffer() const;

    struct State;

private:
    explicit PdfWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Finds and loads the font now rather than at the first page (fontconfig's search takes some
// milliseconds), for a thread that will draw pages to do ahead of them.
void load_font();

// The whole document at once.
bool render_pdf(std::span<const Page> pages, const RenderOptions& options, const std::string& path, std::string& why);
bool render_pdf(std::span<const Page> pages, const RenderOptions& options, std::vector<uint8_t>& out, std::string& why);

// PNG files at options.dpi: page 1 to PATH, page n (n > 1) to PATH with "-n" before its
// extension (out.png, out-2.png, ...). The paths written are added to written.
bool render_png(std::span<const Page> pages, const RenderOptions& options, const std::string& path, std::string& why,
                std::vector<std::string>* written = nullptr);
// The file name of page index (0-based) for render_png.
std::string png_page_path(const std::string& path, size_t index);

// Pages drawn one at a time, as they are finished, into the format the output path's
// extension names: one PDF, a PNG file a page, or the text grid. Nothing but the page at hand
// is held, however long the document.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    // Fails with why on an unknown extension, a file that cannot be created or a form that
    // cannot be read.
    static std::unique_ptr<PageOutput> open(const std::string& path, const RenderOptions& options, std::string& why);
    // The first fault is kept, and given by close().
    virtual void add_page(const Page& page) = 0;
    // Ends the output, with the warnings in the text form; false with why on a write error.
    virtual bool close(std::span<const Warning> warnings, std::string& why) = 0;
};

// Pages in the format the output path's extension names (.pdf, .png or .txt), with the
// warnings in the text form. False with why on an unknown extension or a write error.
bool render_to_path(std::span<const Page> pages, std::span<const Warning> warnings, const RenderOptions& options,
                    const std::string& path, std::string& why);

}  // namespace ks::paper
