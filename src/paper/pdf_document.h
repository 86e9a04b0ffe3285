// The file structure of a PDF, written as it goes: numbered objects, streams compressed with
// zlib, the page tree, and at the end the catalog, the document information and the
// cross-reference table. Only the offsets of the objects and the page objects' numbers are
// kept, so that a document of any length takes the same memory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ks::paper {

class PdfDocument {
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // A document written to a file (created now; fails with why), or kept in memory.
    static std::unique_ptr<PdfDocument> to_file(const std::string& path, std::string& why);
    static std::unique_ptr<PdfDocument> to_memory();

    // A number for an object to be written now or later.
    int reserve();
    int pages_object() const { return pages_object_; }

    // An object: "N 0 obj" body "endobj".
    void object(int number, std::string_view body);
    // A stream object, compressed: dict holds its entries besides /Length and /Filter. Content
    // streams take zlib's fastest level; images, rarer and slower to grow, its default one.
    enum class Packing { Fast, Small };
    void stream(int number, std::string_view dict, std::string_view data, Packing packing = Packing::Fast);
    // A page object written already, in the order the pages come.
    void add_page(int number) { pages_.push_back(number); }

    // Writes the page tree, the catalog, the information (Creator: creator) and the
    // cross-reference table, and closes the file; false with why on a write error.
    bool finish(std::string_view creator, std::string& why);
    // The document's bytes, for a document in memory, once finished.
    const std::vector<uint8_t>& buffer() const { return out_; }

private:
    PdfDocument(FILE* file, std::string path);
    void write(std::string_view bytes);
    void flush();
    void begin(int number);

    FILE* file_ = nullptr;  // null: the document stays in out_
    std::string path_;
    std::vector<uint8_t> out_;  // bytes not yet written to the file, or the whole document
    uint64_t offset_ = 0;       // of the next byte in the document
    int write_errno_ = 0;
    std::vector<uint64_t> offsets_;  // of object n at n - 1; 0 until it is written
    std::vector<int> pages_;
    int pages_object_ = 0;
    z_stream zlib_{};
    Packing packing_ = Packing::Fast;  // the level zlib_ is set to
    std::string compressed_;
};

}  // namespace ks::paper
