#include "machine/posix/printing/paper_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "paper/render.h"

namespace ks::posix {

namespace {

std::string temporary_beside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // The extension stays last: it chooses the format.
    return dir + "." + name.substr(0, dot) + ".part" + std::to_string(getpid()) + name.substr(dot);
}

}  // namespace

PaperChannel::PaperChannel(std::string out_path, std::string bytes_path, std::optional<paper::Profile> profile,
                           paper::RenderOptions options, std::string settings_file, bool page_printer)
    : out_path_(std::move(out_path)),
      bytes_path_(std::move(bytes_path)),
      fixed_profile_(profile),
      options_(std::move(options)),
      page_printer_(page_printer),
      settings_file_(std::move(settings_file)) {}

PaperChannel::~PaperChannel() {
    std::string why;
    if (!render(why)) report(why);
    if (fd_ >= 0) ::close(fd_);
    if (!last_error_.empty()) std::fprintf(stderr, "keystrike: %s\n", last_error_.c_str());
}

void PaperChannel::report(const std::string& why) { last_error_ = "paper:" + out_path_ + ": " + why; }

paper::Profile PaperChannel::profile_in_force() const {
    if (fixed_profile_) return *fixed_profile_;
    return paper::profile_from_settings_file(settings_file_);
}

bool PaperChannel::take(uint8_t byte) {
    if (fd_ < 0) {
        fd_ = ::open(bytes_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0) return false;
        struct stat st {};
        size_ = fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        switches_.push_back(Switch{0, profile_in_force()});
    }
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) {
            ++size_;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

void PaperChannel::settings_saved() {
    if (fd_ < 0) return;
    // The bytes so far were meant for the category they were sent under; what follows is read
    // as the category now saved.
    const paper::Profile now = profile_in_force();
    if (now != switches_.back().profile) switches_.push_back(Switch{size_, now});
    std::string why;
    if (size_ != rendered_at_ && !render(why)) report(why);
}

bool PaperChannel::render(std::string& why) {
    if (fd_ < 0) return true;  // nothing was printed in this run
    if (rendered_ && size_ == rendered_at_) return true;
    FILE* in = std::fopen(bytes_path_.c_str(), "rb");
    if (!in) {
        why = bytes_path_ + ": " + std::strerror(errno);
        return false;
    }
    // PDF and text are drawn beside and moved into place, so that a viewer never sees half a
    // document; PNG pages are files of their own.
    const bool png = out_path_.size() >= 4 && out_path_.compare(out_path_.size() - 4, 4, ".png") == 0;
    const std::string target = png ? out_path_ : temporary_beside(out_path_);
    auto out = paper::PageOutput::open(target, options_, why);
    if (!out) {
        std::fclose(in);
        return false;
    }
    // Each page is drawn once it is finished and then dropped: memory stays flat however many
    // pages the kept bytes hold.
    paper::InterpreterOptions layout;
    layout.area = paper::printable_area(options_);
    layout.keep_pages = false;
    layout.page_printer = page_printer_;
    paper::Interpreter paper(switches_.front().profile, layout);
    paper.on_page_finished([&](const paper::Page& page, size_t) { out->add_page(page); });
    std::vector<char> buffer(1 << 16);
    uint64_t at = 0;
    size_t next = 1;
    for (;;) {
        // The bytes from a switch on are read as the category then saved.
        while (next < switches_.size() && switches_[next].offset <= at) paper.set_profile(switches_[next++].profile);
        size_t want = buffer.size();
        if (next < switches_.size()) want = std::min<uint64_t>(want, switches_[next].offset - at);
        const size_t n = std::fread(buffer.data(), 1, want, in);
        if (n == 0) break;
        paper.feed(std::string_view(buffer.data(), n));
        at += n;
    }
    std::fclose(in);
    paper.finish();
    if (!out->close(paper.warnings(), why)) {
        if (!png) ::unlink(target.c_str());
        return false;
    }
    if (!png && ::rename(target.c_str(), out_path_.c_str()) != 0) {
        why = out_path_ + ": " + std::strerror(errno);
        ::unlink(target.c_str());
        return false;
    }
    // Ink off the sheet is lost on paper: the first line of it is named when the run ends.
    size_t off_sheet = 0;
    for (const paper::Warning& w : paper.warnings()) {
        if (w.kind != paper::Warning::Kind::OffSheet) continue;
        if (off_sheet++ == 0) report("page " + std::to_string(w.page + 1) + ", " + w.text);
    }
    if (off_sheet > 1) last_error_ += " (and " + std::to_string(off_sheet - 1) + " more lines)";
    rendered_ = true;
    rendered_at_ = size_;
    return true;
}

}  // namespace ks::posix
