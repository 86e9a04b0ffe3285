#include "machine/posix/terminal/terminfo_writer.h"

#include <curses.h>
#include <term.h>

#include <cstring>

#include "machine/posix/os/wait.h"

namespace ks::posix {

namespace {

bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int number(const char* name) {
    const int n = tigetnum(const_cast<char*>(name));
    return n > 0 ? n : 0;
}

// VGA colour numbers (blue 1, red 4) as ANSI's (red 1, blue 4), the numbering of setaf and setab.
constexpr int VgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

const char* terminfo_string(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0') ? nullptr : s;
}

void TerminfoWriter::setup(int fd) {
    fd_ = fd;
    used_ = 0;
    forget_cursor();
    visibility_ = Visibility::Unknown;
    inserting_ = false;
    cup_cache_.fill({});
    hpa_cache_.fill({});
    foreground_cache_.fill({});
    background_cache_.fill({});
    if (fd_ < 0) return;
    cup_ = terminfo_string("cup");
    hpa_ = terminfo_string("hpa");
    cr_ = terminfo_string("cr");
    cub1_ = terminfo_string("cub1");
    clear_ = terminfo_string("clear");
    el_ = terminfo_string("el");
    sgr0_ = terminfo_string("sgr0");
    bold_ = terminfo_string("bold");
    reverse_ = terminfo_string("rev");
    setaf_ = terminfo_string("setaf");
    setab_ = terminfo_string("setab");
    vga_numbers_ = false;
    if (setaf_ == nullptr || setab_ == nullptr) {
        setaf_ = terminfo_string("setf");
        setab_ = terminfo_string("setb");
        vga_numbers_ = true;
    }
    orig_pair_ = terminfo_string("op");
    civis_ = terminfo_string("civis");
    cnorm_ = terminfo_string("cnorm");
    bell_ = terminfo_string("bel");
    flash_ = terminfo_string("flash");
    rmam_ = terminfo_string("rmam");
    smam_ = terminfo_string("smam");
    smir_ = terminfo_string("smir");
    rmir_ = terminfo_string("rmir");
    ich1_ = terminfo_string("ich1");
    ich_ = terminfo_string("ich");
    sgr_39_49_ = flag("AX");
    auto_margins_ = flag("am");
    newline_glitch_ = flag("xenl");
    moves_keep_pen_ = flag("msgr");
    colours_ = number("colors");
    pairs_ = number("pairs");
}

bool TerminfoWriter::has_colours() const { return colours_ >= 8 && setaf_ != nullptr && setab_ != nullptr; }

void TerminfoWriter::text(std::string_view bytes) {
    if (used_ + bytes.size() > buffer_.size()) send();
    if (bytes.size() > buffer_.size()) {
        write_all(fd_, bytes.data(), bytes.size());
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void TerminfoWriter::text(char c) {
    if (used_ == buffer_.size()) send();
    buffer_[used_++] = c;
}

// The string without its delays ($<5>, $<2*/>): nothing the program draws on waits for them.
void TerminfoWriter::capability(const char* s) {
    if (s == nullptr) return;
    const char* run = s;
    while (*s != '\0') {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end != nullptr) {
                text(std::string_view(run, static_cast<size_t>(s - run)));
                s = run = end + 1;
                continue;
            }
        }
        ++s;
    }
    text(std::string_view(run, static_cast<size_t>(s - run)));
}

std::string_view TerminfoWriter::formatted(Formatted& cache, const char* format, int a, int b) {
    if (cache.length > 0) return {cache.bytes.data(), cache.length};
    const char* s = tiparm(format, a, b);
    if (s == nullptr) return {};
    // Delays taken out, as capability() does.
    size_t n = 0;
    for (const char* p = s; *p != '\0' && n < scratch_.size(); ++p) {
        if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>') != nullptr) {
            p = std::strchr(p, '>');
            continue;
        }
        scratch_[n++] = *p;
    }
    if (n > 0 && n <= cache.bytes.size()) {
        std::memcpy(cache.bytes.data(), scratch_.data(), n);
        cache.length = static_cast<uint8_t>(n);
        return {cache.bytes.data(), n};
    }
    return {scratch_.data(), n};
}

void TerminfoWriter::move(int row, int column) {
    if (row == row_ && column == column_) return;
    const bool cached = row < CachedRows && column < CachedColumns;
    if (row == row_) {
        if (column == 0 && cr_ != nullptr) {
            capability(cr_);
            column_ = 0;
            return;
        }
        if (column == column_ - 1 && cub1_ != nullptr && std::strlen(cub1_) <= 2) {
            capability(cub1_);
            column_ = column;
            return;
        }
    }
    Formatted scratch;
    const std::string_view cup =
        formatted(cached ? cup_cache_[row * CachedColumns + column] : scratch, cup_, row, column);
    if (row == row_ && hpa_ != nullptr && column < CachedColumns) {
        // Kept apart from cup's string: formatting hpa may reuse the scratch buffer.
        const size_t cup_length = cup.size();
        const std::string_view hpa = formatted(hpa_cache_[column], hpa_, column);
        if (!hpa.empty() && hpa.size() < cup_length) {
            text(hpa);
            column_ = column;
            return;
        }
        text(formatted(cached ? cup_cache_[row * CachedColumns + column] : scratch, cup_, row, column));
    } else {
        text(cup);
    }
    row_ = row;
    column_ = column;
}

void TerminfoWriter::show_cursor(bool visible) {
    const Visibility wanted = visible ? Visibility::Shown : Visibility::Hidden;
    if (visibility_ == wanted) return;
    capability(visible ? cnorm_ : civis_);
    visibility_ = wanted;
}

void TerminfoWriter::normal() { capability(sgr0_); }
void TerminfoWriter::bold() { capability(bold_); }
void TerminfoWriter::reverse() { capability(reverse_); }

void TerminfoWriter::foreground(int vga_colour) {
    const int c = vga_numbers_ ? vga_colour : VgaToAnsi[vga_colour & 7] + (vga_colour & 8);
    text(formatted(foreground_cache_[vga_colour & 15], setaf_, c));
}

void TerminfoWriter::background(int vga_colour) {
    const int c = vga_numbers_ ? vga_colour : VgaToAnsi[vga_colour & 7] + (vga_colour & 8);
    text(formatted(background_cache_[vga_colour & 15], setab_, c));
}

// AX declares that the terminal takes ECMA-48's default-colour selections, which terminfo has
// no string for.
void TerminfoWriter::default_foreground() { text("\033[39m"); }
void TerminfoWriter::default_background() { text("\033[49m"); }

void TerminfoWriter::erase_all() {
    capability(clear_);
    row_ = column_ = 0;
}

bool TerminfoWriter::clear_to_end_of_line() {
    if (el_ == nullptr) return false;
    capability(el_);
    return true;
}

bool TerminfoWriter::margins_off() {
    if (rmam_ == nullptr || smam_ == nullptr) return false;
    capability(rmam_);
    return true;
}

void TerminfoWriter::margins_on() { capability(smam_); }

void TerminfoWriter::begin_insert() {
    if (smir_ != nullptr && rmir_ != nullptr) {
        capability(smir_);
        inserting_ = true;
    } else if (ich1_ != nullptr) {
        capability(ich1_);
    } else if (ich_ != nullptr) {
        Formatted scratch;
        text(formatted(scratch, ich_, 1));
    }
}

void TerminfoWriter::end_insert() {
    if (inserting_) capability(rmir_);
    inserting_ = false;
}

void TerminfoWriter::ring_bell() { capability(bell_ != nullptr ? bell_ : flash_); }

void TerminfoWriter::send() {
    if (used_ > 0 && fd_ >= 0) write_all(fd_, buffer_.data(), used_);
    used_ = 0;
}

}  // namespace ks::posix
