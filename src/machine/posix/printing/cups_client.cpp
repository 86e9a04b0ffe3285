#include "machine/posix/printing/cups_client.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ks::posix::cups {

namespace {

constexpr int ConnectTimeoutMs = 5000;
// A reply that does not come within this many seconds ends the call as a service that is down:
// a job's, and a question asked before the program starts (the user waits for that one).
constexpr double ReplyTimeoutS = 20.0;
constexpr double QuestionTimeoutS = 5.0;
// How long a job is followed while the service keeps it waiting: past this it holds the job
// (a printer busy with others, or stopped), and that is accepted.
constexpr auto FollowPending = std::chrono::seconds(3);
constexpr auto FollowStep = std::chrono::milliseconds(50);
// How long a printer reached at its address may say it is busy (printing the page before)
// before the page waits for a later try.
constexpr auto BusyPatience = std::chrono::seconds(45);
constexpr auto BusyStep = std::chrono::milliseconds(250);

// libcups does not always keep to its time-outs (a service that takes the connection and never
// answers can hold a lookup for good): questions asked while the user waits run on a thread of
// their own and are given up after this long.
constexpr auto QuestionLimit = std::chrono::seconds(10);

int give_up(http_t*, void*) { return 0; }

// The result of work, or nullopt when it takes longer than limit (the thread is then left to
// finish on its own; it holds everything it uses).
template <class T, class F>
std::optional<T> within(std::chrono::seconds limit, F work) {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)]() mutable {
        T result = work();
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->done.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    state->done.wait_for(lock, limit, [&] { return state->result.has_value(); });
    return std::move(state->result);
}

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

std::string server_name() {
    const char* server = cupsServer();
    return server != nullptr ? server : "localhost";
}

Connection connect(std::string& why, double reply_timeout_s = ReplyTimeoutS) {
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ConnectTimeoutMs, nullptr);
    if (http == nullptr) {
        why = "the print service at " + server_name() + " cannot be reached";
        return nullptr;
    }
    httpSetTimeout(http, reply_timeout_s, give_up, nullptr);
    return Connection(http);
}

// A printer reached at its own address (ipp://HOST[:PORT]/PATH, ipps://...), without a queue.
bool is_printer_uri(const std::string& queue) {
    return queue.rfind("ipp://", 0) == 0 || queue.rfind("ipps://", 0) == 0;
}

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// The connection to a printer at its address, and the destination libcups makes of it.
struct Device {
    std::unique_ptr<cups_dest_t, DestFree> dest;
    Connection http;
};

std::optional<Device> connect_device(const std::string& uri, std::string& why, double reply_timeout_s = ReplyTimeoutS) {
    Device device;
    device.dest.reset(cupsGetDestWithURI(nullptr, uri.c_str()));
    if (!device.dest) {
        why = uri + ": not a printer's address";
        return std::nullopt;
    }
    char resource[HTTP_MAX_URI];
    device.http.reset(cupsConnectDest(device.dest.get(), CUPS_DEST_FLAGS_DEVICE, ConnectTimeoutMs, nullptr, resource,
                                      sizeof resource, nullptr, nullptr));
    if (!device.http) {
        why = "the printer at " + uri + " cannot be reached";
        return std::nullopt;
    }
    httpSetTimeout(device.http.get(), reply_timeout_s, give_up, nullptr);
    return device;
}

std::string last_error() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

// A client error (a queue that is not there, or refuses): the service answered.
bool refused(ipp_status_t status) {
    return status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL;
}

// A failed request: the service said no (a queue that is not there, or refuses jobs), or the
// connection to it broke.
Outcome failure_outcome(http_t* http) {
    const bool broken = cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || httpError(http) != 0;
    return broken ? Outcome::ServiceDown : Outcome::Refused;
}

// A request of the submission failed: how, and what the service said, after the queue's name.
Submission& failed(Submission& result, http_t* http, const std::string& queue) {
    result.outcome = failure_outcome(http);
    result.why = queue + ": " + last_error();
    return result;
}

struct JobReport {
    bool answered = false;
    ipp_status_t status = IPP_STATUS_OK;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    int documents = -1;
    std::string message;  // the printer's message or the state's reasons
};

// printer_uri: the job of a printer reached at its address, else of the print service.
JobReport job_report(http_t* http, int job_id, const std::string& printer_uri = {}) {
    JobReport report;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string resource = "/";
    if (!printer_uri.empty()) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
        char scheme[16], user[256], host[256], path[HTTP_MAX_URI];
        int port = 0;
        if (httpSeparateURI(HTTP_URI_CODING_ALL, printer_uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                            sizeof host, &port, path, sizeof path) >= HTTP_URI_STATUS_OK)
            resource = path;
    } else {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                         job_id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const attributes[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                             "number-of-documents"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, attributes);
    Ipp response(cupsDoRequest(http, request, resource.c_str()));
    if (!response) {
        report.status = cupsLastError();
        report.answered = refused(report.status);
        report.message = last_error();
        return report;
    }
    report.answered = true;
    report.status = ippGetStatusCode(response.get());
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        report.state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "number-of-documents", IPP_TAG_INTEGER))
        report.documents = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        if (const char* text = ippGetString(a, 0, nullptr)) report.message = text;
    }
    if (report.message.empty()) {
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(a); ++i) {
                if (!report.message.empty()) report.message += ", ";
                report.message += ippGetString(a, i, nullptr);
            }
        }
    }
    return report;
}

// Follows a job whose document the service has taken, until it prints, fails, or waits.
Submission follow(http_t* http, int job_id, const std::string& printer_uri = {}) {
    const auto deadline = std::chrono::steady_clock::now() + FollowPending;
    for (;;) {
        const JobReport report = job_report(http, job_id, printer_uri);
        if (!report.answered) return {Outcome::ServiceDown, job_id, report.message};
        if (report.status == IPP_STATUS_ERROR_NOT_FOUND) return {Outcome::Refused, job_id, "the job vanished"};
        switch (report.state) {
            case IPP_JSTATE_PROCESSING:
            case IPP_JSTATE_COMPLETED: return {Outcome::Accepted, job_id, {}};
            case IPP_JSTATE_CANCELED:
                return {Outcome::Refused, job_id,
                        "the job was canceled" + (report.message.empty() ? "" : ": " + report.message)};
            case IPP_JSTATE_ABORTED:
                return {Outcome::Refused, job_id,
                        "the job failed" + (report.message.empty() ? "" : ": " + report.message)};
            default: break;  // pending, held, stopped
        }
        if (std::chrono::steady_clock::now() >= deadline) return {Outcome::Accepted, job_id, {}};
        std::this_thread::sleep_for(FollowStep);
    }
}

}  // namespace

namespace {

QueueLookup lookup_queue(const std::string& name) {
    QueueLookup lookup;
    if (is_printer_uri(name)) {
        // A printer that does not answer passes, as a print service that is down does.
        lookup.found = connect_device(name, lookup.why, QuestionTimeoutS) ? Found::Yes : Found::ServiceDown;
        lookup.name = name;
        return lookup;
    }
    Connection http = connect(lookup.why, QuestionTimeoutS);
    if (!http) {
        lookup.found = Found::ServiceDown;
        return lookup;
    }
    cups_dest_t* dest = cupsGetNamedDest(http.get(), name.empty() ? nullptr : name.c_str(), nullptr);
    if (dest == nullptr) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            lookup.found = Found::ServiceDown;
            lookup.why = "the print service at " + server_name() + " does not answer (" + last_error() + ")";
        } else {
            lookup.found = Found::No;
            lookup.why = name.empty() ? "the print service has no default printer"
                                      : "the print service has no printer '" + name + "'";
        }
        return lookup;
    }
    lookup.found = Found::Yes;
    lookup.name = dest->name;
    if (dest->instance != nullptr) lookup.name += std::string("/") + dest->instance;
    cupsFreeDests(1, dest);
    return lookup;
}

}  // namespace

namespace {

// cups_size_t counts in hundredths of millimetres.
constexpr double PointsPerHundredthMm = 72.0 / 2540.0;

Media media_of(const cups_size_t& size) {
    return Media{size.media,
                 size.width * PointsPerHundredthMm,
                 size.length * PointsPerHundredthMm,
                 size.left * PointsPerHundredthMm,
                 size.top * PointsPerHundredthMm,
                 size.right * PointsPerHundredthMm,
                 size.bottom * PointsPerHundredthMm};
}

std::optional<Media> lookup_media(const std::string& queue, std::optional<std::pair<double, double>> wanted) {
    std::string why;
    Connection http;
    cups_dest_t* dest = nullptr;
    if (is_printer_uri(queue)) {
        std::optional<Device> device = connect_device(queue, why, QuestionTimeoutS);
        if (!device) return std::nullopt;
        http = std::move(device->http);
        dest = device->dest.release();
    } else {
        http = connect(why, QuestionTimeoutS);
        if (!http) return std::nullopt;
        dest = cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr);
    }
    if (dest == nullptr) return std::nullopt;
    std::optional<Media> media;
    if (cups_dinfo_t* info = cupsCopyDestInfo(http.get(), dest)) {
        cups_size_t size{};
        bool found = false;
        if (wanted) {
            const int width = static_cast<int>(std::lround(wanted->first / PointsPerHundredthMm));
            const int length = static_cast<int>(std::lround(wanted->second / PointsPerHundredthMm));
            found = cupsGetDestMediaBySize(http.get(), dest, info, width, length, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        } else {
            // The queue's default media by name: cupsGetDestMediaDefault answers the library's
            // own default (Letter) unless the user set one.
            ipp_attribute_t* chosen = cupsFindDestDefault(http.get(), dest, info, CUPS_MEDIA);
            const char* name = chosen != nullptr ? ippGetString(chosen, 0, nullptr) : nullptr;
            if (name != nullptr)
                found = cupsGetDestMediaByName(http.get(), dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &size);
            if (!found) found = cupsGetDestMediaDefault(http.get(), dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        }
        if (found && size.width > 0 && size.length > 0) media = media_of(size);
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return media;
}

}  // namespace

namespace {

// A service's text on one line: its line breaks and tabs as blanks, runs of blanks as one.
std::string one_line(const char* text) {
    std::string line;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        const bool blank = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : *c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Why each queue of the service is in its state: its printer-state-message, else its
// printer-state-reasons but for the ones that say nothing is wrong; by queue name.
std::map<std::string, std::string> state_reasons(http_t* http) {
    std::map<std::string, std::string> reasons;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const attributes[] = {"printer-name", "printer-state-message", "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, attributes);
    Ipp response(cupsDoRequest(http, request, "/"));
    if (!response) return reasons;
    std::string name;
    std::string message;
    std::string keywords;
    const auto flush = [&] {
        if (!name.empty()) reasons[name] = !message.empty() ? message : keywords;
        name.clear();
        message.clear();
        keywords.clear();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a != nullptr; a = ippNextAttribute(response.get())) {
        const char* attribute = ippGetName(a);
        if (attribute == nullptr) {  // the end of one printer's group
            flush();
            continue;
        }
        const std::string_view n = attribute;
        if (n == "printer-name") {
            if (const char* v = ippGetString(a, 0, nullptr)) name = v;
        } else if (n == "printer-state-message") {
            message = one_line(ippGetString(a, 0, nullptr));
        } else if (n == "printer-state-reasons") {
            for (int i = 0; i < ippGetCount(a); ++i) {
                const std::string r = ippGetString(a, i, nullptr) != nullptr ? ippGetString(a, i, nullptr) : "";
                if (r.empty() || r == "none" || r == "paused") continue;
                keywords += (keywords.empty() ? "" : ", ") + r;
            }
        }
    }
    flush();
    return reasons;
}

std::optional<std::vector<QueueState>> queue_list(std::string& why) {
    Connection http = connect(why, QuestionTimeoutS);
    if (!http) return std::nullopt;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        why = "the print service at " + server_name() + " does not answer (" + last_error() + ")";
        return std::nullopt;
    }
    const std::map<std::string, std::string> reasons = state_reasons(http.get());
    std::vector<QueueState> queues;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        // A printer DNS-SD found is no queue of the service's (network_printers() lists it).
        const char* device = cupsGetOption("device-uri", d.num_options, d.options);
        if (cupsGetOption("printer-uri-supported", d.num_options, d.options) == nullptr && device != nullptr &&
            std::string_view(device).find("._tcp.") != std::string_view::npos)
            continue;
        QueueState q;
        q.name = d.name;
        if (d.instance != nullptr) q.name += std::string("/") + d.instance;
        q.is_default = d.is_default != 0;
        const char* state = cupsGetOption("printer-state", d.num_options, d.options);
        const int state_number = state != nullptr ? std::atoi(state) : 0;
        q.state = state_number == IPP_PSTATE_IDLE         ? "idle"
                  : state_number == IPP_PSTATE_PROCESSING ? "printing"
                  : state_number == IPP_PSTATE_STOPPED    ? "stopped"
                                                          : "state unknown";
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", d.num_options, d.options);
        if (accepting != nullptr && (std::strcmp(accepting, "false") == 0 || std::strcmp(accepting, "0") == 0))
            q.state += ", not accepting jobs";
        if (const char* info = cupsGetOption("printer-info", d.num_options, d.options)) q.info = info;
        if (const auto r = reasons.find(d.name); r != reasons.end()) q.reason = r->second;
        queues.push_back(std::move(q));
    }
    cupsFreeDests(count, dests);
    return queues;
}

}  // namespace

namespace {

// Sends the open PDF as the request's data; false with why when the connection stops taking it.
bool send_document(http_t* http, int fd, const std::string& queue, const std::string& pdf_path, Submission& result) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.outcome = Outcome::Refused;
            result.why = pdf_path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        if (cupsWriteRequestData(http, buffer, static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
            result.outcome = Outcome::ServiceDown;
            result.why = queue + ": the printer stopped taking the document (" + last_error() + ")";
            return false;
        }
    }
}

// The job straight to a printer at its address (IPP Everywhere), as a queue would take it.
Submission submit_to_device(const std::string& uri, int fd, const std::string& pdf_path, const std::string& title,
                            cups_option_t* options, int option_count, const std::function<void(int)>& job_created) {
    Submission result;
    std::optional<Device> device = connect_device(uri, result.why);
    if (!device) return result;
    http_t* http = device->http.get();
    cups_dest_t* dest = device->dest.get();
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (info == nullptr) {
        result.why = uri + ": the printer does not say what it prints (" + last_error() + ")";
        return result;
    }
    struct InfoFree {
        cups_dinfo_t* info;
        ~InfoFree() { cupsFreeDestInfo(info); }
    } info_free{info};
    // A printer takes one job at a time: while it prints the last page it says it is busy.
    int job_id = 0;
    ipp_status_t created = IPP_STATUS_ERROR_BUSY;
    const auto busy_until = std::chrono::steady_clock::now() + BusyPatience;
    for (;;) {
        created = cupsCreateDestJob(http, dest, info, &job_id, title.c_str(), option_count, options);
        if (created != IPP_STATUS_ERROR_BUSY || std::chrono::steady_clock::now() >= busy_until) break;
        std::this_thread::sleep_for(BusyStep);
    }
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job_id == 0) {
        return failed(result, http, uri);
    }
    result.job_id = job_id;
    if (job_created) job_created(job_id);
    const size_t slash = pdf_path.rfind('/');
    const std::string document = pdf_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (cupsStartDestDocument(http, dest, info, job_id, document.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE) {
        return failed(result, http, uri);
    }
    if (!send_document(http, fd, uri, pdf_path, result)) {
        cupsFinishDestDocument(http, dest, info);
        return result;
    }
    if (cupsFinishDestDocument(http, dest, info) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return failed(result, http, uri);
    }
    Submission followed = follow(http, job_id, uri);
    if (!followed.why.empty()) followed.why = uri + ": " + followed.why;
    return followed;
}

// Create-Job on a queue of the print service; the job's number, 0 when the service did not make
// one (cupsLastError() says why). cupsCreateJob would first fetch the queue as a destination
// and then all of its attributes: two more round trips before the job, the first of them the
// slowest request of a submission, for nothing that a job on a named queue needs.
int create_job(http_t* http, const std::string& queue, const std::string& title, cups_option_t* options,
               int option_count) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    cupsEncodeOptions2(request, option_count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, option_count, options, IPP_TAG_JOB);
    const std::string resource = "/printers/" + queue;
    Ipp response(cupsDoRequest(http, request, resource.c_str()));
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return 0;
    ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return id != nullptr ? ippGetInteger(id, 0) : 0;
}

}  // namespace

Submission submit_pdf(const std::string& queue, const std::string& pdf_path, const std::string& title,
                      const JobOptions& options, const std::function<void(int)>& job_created) {
    Submission result;
    const int fd = ::open(pdf_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.outcome = Outcome::Refused;
        result.why = pdf_path + ": " + std::strerror(errno);
        return result;
    }
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    cups_option_t* job_options = nullptr;
    int option_count = 0;
    for (const auto& [name, value] : options)
        option_count = cupsAddOption(name.c_str(), value.c_str(), option_count, &job_options);
    if (is_printer_uri(queue)) {
        Submission s = submit_to_device(queue, fd, pdf_path, title, job_options, option_count, job_created);
        cupsFreeOptions(option_count, job_options);
        return s;
    }
    Connection http = connect(result.why);
    if (!http) {
        cupsFreeOptions(option_count, job_options);
        return result;
    }
    const int job_id = create_job(http.get(), queue, title, job_options, option_count);
    cupsFreeOptions(option_count, job_options);
    if (job_id == 0) {
        return failed(result, http.get(), queue);
    }
    result.job_id = job_id;
    if (job_created) job_created(job_id);

    const size_t slash = pdf_path.rfind('/');
    const std::string document = pdf_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (cupsStartDocument(http.get(), queue.c_str(), job_id, document.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        return failed(result, http.get(), queue);
    }
    if (!send_document(http.get(), fd, queue, pdf_path, result)) {
        if (result.outcome == Outcome::Refused) {
            cupsFinishDocument(http.get(), queue.c_str());
            cupsCancelJob2(http.get(), queue.c_str(), job_id, 0);
        }
        return result;
    }
    const ipp_status_t finished = cupsFinishDocument(http.get(), queue.c_str());
    if (finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return failed(result, http.get(), queue);
    }
    Submission followed = follow(http.get(), job_id);
    if (!followed.why.empty()) followed.why = queue + ": " + followed.why;
    return followed;
}

JobFate job_fate(const std::string& queue, int job_id) {
    std::string why;
    Connection http;
    if (is_printer_uri(queue)) {
        if (std::optional<Device> device = connect_device(queue, why)) http = std::move(device->http);
    } else {
        http = connect(why);
    }
    if (!http) return JobFate::ServiceDown;
    const JobReport report = job_report(http.get(), job_id, is_printer_uri(queue) ? queue : std::string());
    if (!report.answered) return JobFate::ServiceDown;
    if (report.status == IPP_STATUS_ERROR_NOT_FOUND) return JobFate::Unknown;
    if (report.status > IPP_STATUS_OK_EVENTS_COMPLETE) return JobFate::Unknown;
    switch (report.state) {
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED: return JobFate::Failed;
        case IPP_JSTATE_COMPLETED:
        case IPP_JSTATE_PROCESSING: return JobFate::InService;
        default: return report.documents == 0 ? JobFate::Incomplete : JobFate::InService;
    }
}

void cancel_job(const std::string& queue, int job_id) {
    std::string why;
    if (is_printer_uri(queue)) {
        if (std::optional<Device> device = connect_device(queue, why))
            cupsCancelDestJob(device->http.get(), device->dest.get(), job_id);
        return;
    }
    Connection http = connect(why);
    if (http) cupsCancelJob2(http.get(), queue.c_str(), job_id, 0);
}

QueueLookup find_queue(const std::string& name) {
    auto found = within<QueueLookup>(QuestionLimit, [name] { return lookup_queue(name); });
    if (found) return *found;
    return {Found::ServiceDown, {}, "the print service at " + server_name() + " does not answer"};
}

std::vector<NetworkPrinter> network_printers() {
    // How long the browsing may take: --list-printers waits for it.
    constexpr int BrowseMs = 2000;
    auto found = within<std::vector<NetworkPrinter>>(QuestionLimit, [] {
        std::vector<NetworkPrinter> printers;
        const auto add = [](void* context, unsigned, cups_dest_t* dest) -> int {
            const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
            // A queue of this machine's has its own address on the print service.
            if (uri == nullptr || cupsGetOption("printer-uri-supported", dest->num_options, dest->options) != nullptr)
                return 1;
            const std::string address = uri;
            if (!is_printer_uri(address)) return 1;
            std::string description = one_line(cupsGetOption("printer-info", dest->num_options, dest->options));
            const std::string model =
                one_line(cupsGetOption("printer-make-and-model", dest->num_options, dest->options));
            if (!model.empty() && model != description) description += (description.empty() ? "" : ", ") + model;
            static_cast<std::vector<NetworkPrinter>*>(context)->push_back({address, description});
            return 1;
        };
        cupsEnumDests(CUPS_DEST_FLAGS_NONE, BrowseMs, nullptr, 0, 0, add, &printers);
        return printers;
    });
    return found.value_or(std::vector<NetworkPrinter>{});
}

std::optional<Media> queue_media(const std::string& queue, std::optional<std::pair<double, double>> wanted) {
    auto found = within<std::optional<Media>>(QuestionLimit, [queue, wanted] { return lookup_media(queue, wanted); });
    return found ? *found : std::nullopt;
}

std::optional<std::vector<QueueState>> list_queues(std::string& why) {
    using Listed = std::pair<std::optional<std::vector<QueueState>>, std::string>;
    auto listed = within<Listed>(QuestionLimit, [] {
        Listed l;
        l.first = queue_list(l.second);
        return l;
    });
    if (!listed) {
        why = "the print service at " + server_name() + " does not answer";
        return std::nullopt;
    }
    why = listed->second;
    return listed->first;
}

}  // namespace ks::posix::cups
