/*
 * Keeps a run on disk as a file of raw bytes and a text journal, so that another process can pick
 * the run up after the first has ended. create makes both files and locks the raw one; append and
 * the record calls add to them. Later, journals lists the runs, take_over gets the lock and
 * replays the journal into memory, and raw_bytes, saved_drawing and saved_print_options give back
 * what the pages were made from. Jobs, finished pages and drawing values are changed under mutex_,
 * which stays held while the matching journal line is written.
 */
#include "machine/posix/printing/cups_spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "machine/posix/printing/module_interface.h"

namespace ks::posix::cups {

namespace {

namespace fs = std::filesystem;

// Arrays rather than pointers, so that sizeof gives the length at compile time. It counts the
// closing null, which is why the code below takes sizeof minus 1 as the length of the suffix.
constexpr const char JournalPrefix[] = KS_KEPT_JOURNAL_PREFIX;
constexpr const char JournalSuffix[] = KS_KEPT_JOURNAL_SUFFIX;

bool make_directories(const std::string& directory, std::string& why) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        why = directory + ": " + error.message();
        return false;
    }
    // What was typed is kept here: for the user alone, also where an earlier version made it open.
    struct stat st {};
    // lstat does not follow a link, so a link put in the folder's place fails the S_ISDIR test.
    // The owner is checked before the mode is changed. Mode 0755 leaves 055 under the mask and is
    // narrowed to 0700; mode 0700 leaves 0 and chmod is not called.
    if (::lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        ((st.st_mode & 077) != 0 && ::chmod(directory.c_str(), 0700) != 0)) {
        why = directory + ": not a folder of this user's that only they can read";
        return false;
    }
    return true;
}

// The state folder holds only what this program wrote, yet anything may be put there: a file is
// read only when it is a regular file (not followed through a link, opened without blocking,
// so that a FIFO cannot hold the program) of at most limit bytes.
constexpr size_t JournalLimit = 1 << 20;
constexpr size_t RawLimit = 64 << 20;  // far more than anyone types in a run

// Accepts the result of open as it is: a descriptor of -1 gives false, so callers need no test of
// their own before it.
bool regular_fd(int fd, size_t limit) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit;
}

// The whole of the regular file fd from its start; false when it is larger than limit or a
// read fails.
bool read_fd(int fd, size_t limit, std::string& out) {
    out.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread takes its own position and leaves the descriptor's offset alone, so every call
        // reads from the start again.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        at += n;
        // The file may have grown since its size was checked, so the limit is applied to what was
        // really read. On this return out can hold up to one buffer more than limit.
        if (out.size() > limit) return false;
    }
}

// write may take only part of the text, so the loop goes on from where it stopped. A result of 0
// counts as failure, or the loop could spin without progress.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RunRecord::RunRecord(std::string base, int raw_fd) : base_(std::move(base)), raw_fd_(raw_fd) {}

RunRecord::~RunRecord() {
    if (journal_fd_ >= 0) ::close(journal_fd_);
    if (raw_fd_ >= 0) ::close(raw_fd_);  // and with it the lock
}

std::unique_ptr<RunRecord> RunRecord::create(const std::string& directory, const std::string& queue,
                                             const std::string& profile, std::string& why) {
    if (directory.empty()) {
        why = "no state directory to keep pages in (HOME is not set)";
        return nullptr;
    }
    if (!make_directories(directory, why)) return nullptr;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // O_EXCL makes the creation of the raw file the claim on the name. If a name ending in -4211
    // is taken, the next tries end in -4211-1, -4211-2 and so on; any error other than EEXIST ends
    // the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string base = directory + "/" + JournalPrefix + stamp + "-" + std::to_string(getpid());
        if (attempt > 0) base += "-" + std::to_string(attempt);
        const int fd = ::open((base + ".prn").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            why = base + ".prn: " + std::strerror(errno);
            return nullptr;
        }
        // Asked for before the journal exists, because other processes find a run by its journal
        // and then test this lock.
        flock(fd, LOCK_EX | LOCK_NB);
        // From here the record owns the descriptor, so the failure return below closes it through
        // the destructor.
        std::unique_ptr<RunRecord> record(new RunRecord(base, fd));
        record->queue_ = queue;
        record->profile_ = profile;
        record->journal_fd_ =
            ::open(record->journal_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (record->journal_fd_ < 0) {
            why = record->journal_path() + ": " + std::strerror(errno);
            ::unlink(record->raw_path().c_str());
            return nullptr;
        }
        // These must be the first two lines, in this order: read_journal counts a journal that
        // starts otherwise as not whole.
        record->write_line("queue " + queue);
        record->write_line("profile " + profile);
        return record;
    }
    why = directory + ": no free name for the run's files";
    return nullptr;
}

// Returns null when the run cannot be had, whatever the reason. The lock is taken before the
// journal is read, so a run that still holds it cannot add lines during the reading. The raw file
// is opened for reading as well as writing, since raw_bytes reads it and append may go on with it.
std::unique_ptr<RunRecord> RunRecord::take_over(const std::string& journal_path) {
    // Without this test a shorter path would make the unsigned subtraction below wrap around.
    if (journal_path.size() <= sizeof JournalSuffix - 1) return nullptr;
    std::string base = journal_path.substr(0, journal_path.size() - (sizeof JournalSuffix - 1));
    const int fd = ::open((base + ".prn").c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (!regular_fd(fd, RawLimit) || flock(fd, LOCK_EX | LOCK_NB) != 0) {  // not a run's, or its run still lives
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<RunRecord> record(new RunRecord(base, fd));
    if (!record->read_journal()) return nullptr;
    record->journal_fd_ =
        ::open(record->journal_path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!regular_fd(record->journal_fd_, JournalLimit)) return nullptr;
    return record;
}

std::vector<std::string> RunRecord::journals(const std::string& directory) {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list. A successful increment clears error, so
    // an entry whose type cannot be read is passed over without ending the walk.
    for (auto it = fs::directory_iterator(directory, error); !error && it != fs::end(it); it.increment(error)) {
        const std::string name = it->path().filename();
        // is_regular_file follows links and would accept a link to a regular file, hence the
        // second question.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (name.rfind(JournalPrefix, 0) == 0 && name.size() > sizeof JournalSuffix &&
            name.compare(name.size() - (sizeof JournalSuffix - 1), std::string::npos, JournalSuffix) == 0)
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());  // the stamp in the name sorts by time
    return found;
}

// False means that the journal could not be read at all. Damaged content still gives true: the
// lines that were understood are kept, and whole_ is cleared to tell the caller that something was
// wrong.
bool RunRecord::read_journal() {
    const int fd = ::open(journal_path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    std::string text;
    const bool read = regular_fd(fd, JournalLimit) && read_fd(fd, JournalLimit, text);
    if (fd >= 0) ::close(fd);
    if (!read) return false;
    // Whole: the two lines a run starts with, then only lines this program writes, each ended.
    whole_ = !text.empty() && text.back() == '\n';
    size_t line_number = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++line_number;
        // This program writes no control character into a journal (what reaches the terminal from
        // one is escaped all the same).
        for (char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) whole_ = false;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        bool known = true;
        if (line_number <= 2) known = word == (line_number == 1 ? "queue" : "profile");
        if (word == "queue") {
            // Takes the rest of the line, so the name may contain spaces. The profile below is
            // read as a single word.
            std::getline(words >> std::ws, queue_);
        } else if (word == "profile") {
            known = known && static_cast<bool>(words >> profile_);
        } else if (word == "job") {
            int page = 0;
            int job = 0;
            known = known && words >> page >> job && page > 0;
            // When a page has several job lines, the last one wins, just as record_job replaces
            // the number in memory.
            if (known) jobs_[page] = job;
        } else if (word == "profile-at") {
            uint64_t offset = 0;
            std::string name;
            known = known && words >> offset >> name;
            if (known) switches_.emplace_back(offset, name);
        } else if (word == "done") {
            int page = 0;
            known = known && words >> page && page > 0;
            if (known) done_.insert(page);
        } else if (word == "sheet" || word == "margins" || word == "area-origin" || word == "origin" ||
                   word == "form" || word == "media" || word == "started" || word.rfind("print-option-", 0) == 0) {
            // These values can hold spaces, so the rest of the line is kept as text under its key:
            // "margins 18.000 18.000 18.000 18.000" stores the four numbers as one string, which
            // saved_drawing parses. A repeated key takes the later value.
            std::string value;
            std::getline(words >> std::ws, value);
            drawing_[word] = value;
        } else {
            // An empty line ends up here too, since its first word is empty.
            known = false;
        }
        if (!known) whole_ = false;
    }
    if (line_number < 2) whole_ = false;
    return true;
}

// Takes no lock itself: the record calls and set_drawing already hold mutex_, and create calls it
// before anyone else has the record. The text must not contain a line break, which would be read
// back as two lines. fdatasync asks for the line to reach the disk before the caller goes on.
void RunRecord::write_line(const std::string& line) {
    if (journal_fd_ < 0) return;
    write_all(journal_fd_, line + "\n");
    fdatasync(journal_fd_);
}

// Each byte goes to the system at once, with no buffer in this process, so bytes already taken are
// not lost if the process dies. False means that the byte was not stored.
bool RunRecord::append(uint8_t byte) {
    for (;;) {
        const ssize_t n = ::write(raw_fd_, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Meant for a record from take_over. create opens the raw file for writing only, so there the read
// fails and the result is empty.
std::string RunRecord::raw_bytes() const {
    // From the file this record holds locked, bounded as it was when taken over.
    std::string bytes;
    // A failed read still gives the bytes that came before it. For a file that has grown past the
    // limit, the result is its first 67108864 bytes.
    if (!read_fd(raw_fd_, RawLimit, bytes)) bytes.resize(std::min(bytes.size(), RawLimit));
    return bytes;
}

// 0 stands for no job recorded for the page.
int RunRecord::job_of(int page) const {
    std::lock_guard lock(mutex_);
    const auto it = jobs_.find(page);
    return it == jobs_.end() ? 0 : it->second;
}

bool RunRecord::done(int page) const {
    std::lock_guard lock(mutex_);
    return done_.count(page) != 0;
}

// Map and journal change under one lock, so that the order of the lines matches the order of the
// changes in memory.
void RunRecord::record_job(int page, int job_id) {
    std::lock_guard lock(mutex_);
    jobs_[page] = job_id;
    write_line("job " + std::to_string(page) + " " + std::to_string(job_id));
}

void RunRecord::record_done(int page) {
    std::lock_guard lock(mutex_);
    done_.insert(page);
    write_line("done " + std::to_string(page));
}

// A key that was never set and one set to an empty value look the same to the caller.
std::string RunRecord::drawing(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = drawing_.find(key);
    return it == drawing_.end() ? std::string() : it->second;
}

// The key must be one that read_journal knows, or the journal will not count as whole when it is
// read again.
void RunRecord::set_drawing(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    drawing_[key] = value;
    write_line(key + " " + value);
}

// The profile must be a single word, because read_journal takes one word after the offset. Entries
// are kept in the order of the calls.
void RunRecord::record_profile(uint64_t offset, const std::string& profile) {
    std::lock_guard lock(mutex_);
    switches_.emplace_back(offset, profile);
    write_line("profile-at " + std::to_string(offset) + " " + profile);
}

void RunRecord::remove() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    for (auto it = fs::directory_iterator(fs::path(base_).parent_path(), error); !error && it != fs::end(it);
         it.increment(error)) {
        const std::string path = it->path();
        // The "-page-" after the base keeps other runs out: the files of a run whose base ends in
        // -4211-1 do not match the base ending in -4211.
        if (path.rfind(base_ + "-page-", 0) == 0) fs::remove(path, error);
    }
    ::unlink(journal_path().c_str());
    ::unlink(raw_path().c_str());  // last: while it is there, the run can be read again
}

// ---- how the pages are drawn ----

void save_drawing(RunRecord& record, const paper::RenderOptions& options, const std::string& media,
                  const std::vector<std::string>& print_options) {
    char text[160];
    if (options.paper) {
        // snprintf cuts a long paper name to fit the buffer. saved_drawing reads the name back as
        // one word.
        std::snprintf(text, sizeof text, "%.3f %.3f %s", options.paper->width_pt, options.paper->height_pt,
                      options.paper->name.c_str());
        record.set_drawing("sheet", text);
    }
    const paper::Margins& m = options.margins;
    // Margins that are all zero are not written; saved_drawing then leaves those of a fresh
    // RenderOptions in place.
    if (m.left_pt != 0 || m.top_pt != 0 || m.right_pt != 0 || m.bottom_pt != 0) {
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", m.left_pt, m.top_pt, m.right_pt, m.bottom_pt);
        record.set_drawing("margins", text);
    }
    // From the printable area's corner (journals of earlier versions said "origin", on the sheet).
    if (options.origin_x_pt != 0 || options.origin_y_pt != 0) {
        std::snprintf(text, sizeof text, "%.3f %.3f", options.origin_x_pt, options.origin_y_pt);
        record.set_drawing("area-origin", text);
    }
    if (!options.form_path.empty()) record.set_drawing("form", options.form_path);
    if (!media.empty()) record.set_drawing("media", media);
    // Numbered from 1 without gaps, because saved_print_options stops at the first number it does
    // not find.
    for (size_t i = 0; i < print_options.size(); ++i)
        record.set_drawing("print-option-" + std::to_string(i + 1), print_options[i]);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    record.set_drawing("started", text);
}

paper::RenderOptions saved_drawing(const RunRecord& record) {
    paper::RenderOptions options;
    std::istringstream sheet(record.drawing("sheet"));
    paper::PaperSize size;
    // The paper is set only when both sizes and the name can be read; otherwise it stays unset.
    if (sheet >> size.width_pt >> size.height_pt >> size.name) options.paper = size;
    std::istringstream margins(record.drawing("margins"));
    paper::Margins m;
    if (margins >> m.left_pt >> m.top_pt >> m.right_pt >> m.bottom_pt) options.margins = m;
    std::istringstream origin(record.drawing("area-origin"));
    // Without an "area-origin" line the stream is empty and both values keep their defaults. A
    // plain "origin" line is accepted by read_journal but not used here, as it was measured from
    // the sheet.
    origin >> options.origin_x_pt >> options.origin_y_pt;
    options.form_path = record.drawing("form");
    return options;
}

std::vector<std::string> saved_print_options(const RunRecord& record) {
    std::vector<std::string> options;
    for (int i = 1;; ++i) {
        std::string o = record.drawing("print-option-" + std::to_string(i));
        // With two options saved, print-option-3 comes back empty and ends the list. An empty
        // option would end it in the same way, so options must not be empty.
        if (o.empty()) return options;
        options.push_back(std::move(o));
    }
}

// The start time comes from the journal and not from the clock, so a page sent after take_over
// gets the same title as in the first run. Without it the title goes straight on to the page
// number.
std::string job_title(const RunRecord& record, int number) {
    const std::string started = record.drawing("started");
    return "Keystrike " + (started.empty() ? "" : started + " ") + "page " + std::to_string(number);
}

paper::InterpreterOptions page_printer(const paper::RenderOptions& options, bool keep_pages) {
    paper::InterpreterOptions interpreting;
    // The area is worked out from the options, so those restored by saved_drawing lead to the area
    // of the first run, within the three decimals the journal keeps.
    interpreting.area = paper::printable_area(options);
    interpreting.page_printer = true;
    interpreting.keep_pages = keep_pages;
    return interpreting;
}

}  // namespace ks::posix::cups
