#include "machine/posix/printing/paper_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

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
    std::ifstream in(bytes_path_, std::ios::binary);
    if (!in) {
        why = bytes_path_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    paper::InterpreterOptions interpreting;
    interpreting.area = paper::printable_area(options_);
    interpreting.page_printer = page_printer_;
    paper::Interpreter paper(switches_.front().profile, interpreting);
    size_t at = 0;
    for (size_t i = 1; i <= switches_.size(); ++i) {
        const size_t end = i < switches_.size() ? std::min<size_t>(switches_[i].offset, bytes.size()) : bytes.size();
        if (end > at) paper.feed(std::string_view(bytes).substr(at, end - at));
        at = std::max(at, end);
        if (i < switches_.size()) paper.set_profile(switches_[i].profile);
    }
    paper.finish();

    const bool png = out_path_.size() >= 4 && out_path_.compare(out_path_.size() - 4, 4, ".png") == 0;
    if (png) {
        if (!paper::render_png(paper.pages(), options_, out_path_, why)) return false;
    } else {
        // Drawn beside and moved into place, so that a viewer never sees half a document.
        const std::string part = temporary_beside(out_path_);
        if (!paper::render_to_path(paper.pages(), paper.warnings(), options_, part, why)) {
            ::unlink(part.c_str());
            return false;
        }
        if (::rename(part.c_str(), out_path_.c_str()) != 0) {
            why = out_path_ + ": " + std::strerror(errno);
            ::unlink(part.c_str());
            return false;
        }
    }
    rendered_ = true;
    rendered_at_ = size_;
    return true;
}

}  // namespace ks::posix
