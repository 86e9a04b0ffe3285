#include "paper/pdf_document.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ks::paper {

namespace {

// A file is written in pieces of this size.
constexpr size_t FlushBytes = 256 * 1024;

std::string number_text(uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
}

// A PDF literal string: parentheses and backslashes escaped, bytes outside ASCII as octal.
std::string literal(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", b);
            out += octal;
        } else {
            out += c;
        }
    }
    return out + ")";
}

// The document's date, in PDF's form; SOURCE_DATE_EPOCH, when set, makes it reproducible.
std::string creation_date() {
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = static_cast<std::time_t>(std::atoll(epoch));
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
    return text;
}

}  // namespace

PdfDocument::PdfDocument(FILE* file, std::string path) : file_(file), path_(std::move(path)) {
    // Level 1: a page of text compresses to a quarter at a small part of the cost of the
    // default level.
    deflateInit(&zlib_, 1);
    // 1.6: fonts of CFF outlines go in as OpenType. The binary comment tells transfer programs that the file is binary.
    write("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    pages_object_ = reserve();
}

PdfDocument::~PdfDocument() {
    deflateEnd(&zlib_);
    if (file_) std::fclose(file_);
}

std::unique_ptr<PdfDocument> PdfDocument::to_file(const std::string& path, std::string& why) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PdfDocument>(new PdfDocument(file, path));
}

std::unique_ptr<PdfDocument> PdfDocument::to_memory() {
    return std::unique_ptr<PdfDocument>(new PdfDocument(nullptr, {}));
}

int PdfDocument::reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
}

void PdfDocument::write(std::string_view bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    offset_ += bytes.size();
    if (file_ && out_.size() >= FlushBytes) flush();
}

void PdfDocument::flush() {
    if (!file_ || out_.empty()) return;
    if (write_errno_ == 0 && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
        write_errno_ = errno ? errno : EIO;
    }
    out_.clear();
}

void PdfDocument::begin(int number) {
    offsets_[static_cast<size_t>(number) - 1] = offset_;
    write(number_text(static_cast<uint64_t>(number)));
    write(" 0 obj\n");
}

void PdfDocument::object(int number, std::string_view body) {
    begin(number);
    write(body);
    write("\nendobj\n");
}

void PdfDocument::stream(int number, std::string_view dict, std::string_view data, Packing packing) {
    deflateReset(&zlib_);
    if (packing != packing_) {
        deflateParams(&zlib_, packing == Packing::Fast ? 1 : Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY);
        packing_ = packing;
    }
    compressed_.resize(deflateBound(&zlib_, data.size()));
    zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zlib_.avail_in = static_cast<uInt>(data.size());
    zlib_.next_out = reinterpret_cast<Bytef*>(compressed_.data());
    zlib_.avail_out = static_cast<uInt>(compressed_.size());
    deflate(&zlib_, Z_FINISH);
    const std::string_view bytes(compressed_.data(), compressed_.size() - zlib_.avail_out);
    begin(number);
    write("<<");
    write(dict);
    write("/Filter/FlateDecode/Length ");
    write(number_text(bytes.size()));
    write(">>\nstream\n");
    write(bytes);
    write("\nendstream\nendobj\n");
}

bool PdfDocument::finish(std::string_view creator, std::string& why) {
    std::string kids;
    for (const int page : pages_) {
        kids += number_text(static_cast<uint64_t>(page));
        kids += " 0 R ";
    }
    object(pages_object_, "<</Type/Pages/Kids[" + kids + "]/Count " + number_text(pages_.size()) + ">>");
    const int catalog = reserve();
    object(catalog, "<</Type/Catalog/Pages " + number_text(static_cast<uint64_t>(pages_object_)) + " 0 R>>");
    const int info = reserve();
    object(info, "<</Creator" + literal(creator) + "/Producer" + literal(creator) + "/CreationDate" +
                     literal(creation_date()) + ">>");
    const uint64_t xref = offset_;
    std::string table = "xref\n0 " + number_text(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const uint64_t at : offsets_) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
        table += entry;
    }
    write(table);
    write("trailer\n<</Size " + number_text(offsets_.size() + 1) + "/Root " +
          number_text(static_cast<uint64_t>(catalog)) + " 0 R/Info " + number_text(static_cast<uint64_t>(info)) +
          " 0 R>>\nstartxref\n" + number_text(xref) + "\n%%EOF\n");
    if (!file_) return true;
    flush();
    const bool closed = std::fclose(file_) == 0;
    if (!closed && write_errno_ == 0) write_errno_ = errno ? errno : EIO;
    file_ = nullptr;
    if (write_errno_ != 0) {
        why = std::strerror(write_errno_);
        return false;
    }
    return true;
}

}  // namespace ks::paper
