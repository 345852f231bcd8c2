#include "posix/printer/print_queue.hpp"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "posix/printer/request_watch.hpp"
#include "posix/process/fatal_signals.hpp"
#include "printer/page_fit.hpp"

namespace talmoren {

namespace {

// The print service's client library, loaded when a report first goes to
// the service: a run that prints elsewhere, or not at all, loads none of it
// (nor the thirty libraries it brings along), and the program still runs
// where it is not installed.
#define TALMOREN_CUPS_ENTRIES(X) \
  X(cupsAddOption)               \
  X(cupsSendRequest)             \
  X(cupsEncodeOptions2)          \
  X(cupsEncryption)              \
  X(cupsFreeDests)               \
  X(cupsFreeOptions)             \
  X(cupsGetOption)               \
  X(cupsGetDests2)               \
  X(cupsGetNamedDest)            \
  X(cupsGetResponse)             \
  X(cupsLastError)               \
  X(cupsLastErrorString)         \
  X(cupsServer)                  \
  X(cupsSetPasswordCB2)          \
  X(cupsSetServer)               \
  X(cupsStartDocument)           \
  X(cupsUser)                    \
  X(cupsWriteRequestData)        \
  X(httpAssembleURIf)            \
  X(httpClose)                   \
  X(httpConnect2)                \
  X(httpError)                   \
  X(httpFlush)                   \
  X(httpFlushWrite)              \
  X(httpGetBlocking)             \
  X(httpGetFd)                   \
  X(httpGetField)                \
  X(httpGetReady)                \
  X(httpGetState)                \
  X(httpGetStatus)               \
  X(httpReconnect2)              \
  X(httpSetTimeout)              \
  X(httpShutdown)                \
  X(httpStatus)                  \
  X(ippAddInteger)               \
  X(ippAddString)                \
  X(ippAddStrings)               \
  X(ippDelete)                   \
  X(ippErrorString)              \
  X(ippFindAttribute)            \
  X(ippGetCollection)            \
  X(ippGetCount)                 \
  X(ippGetInteger)               \
  X(ippGetStatusCode)            \
  X(ippGetString)                \
  X(ippLength)                   \
  X(ippNewRequest)               \
  X(ippPort)

struct CupsLibrary {
// The name is the member's declarator here: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TALMOREN_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  TALMOREN_CUPS_ENTRIES(TALMOREN_CUPS_POINTER)
#undef TALMOREN_CUPS_POINTER
};

constexpr const char* cups_soname = "libcups.so.2";

// Loads the library once; nullptr, with the loader's words in `reason`,
// when it cannot be had.
const CupsLibrary* load_cups(std::string& reason) {
  static CupsLibrary library;
  static std::string failure;
  static const bool loaded = [] {
    void* handle = ::dlopen(cups_soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : cups_soname;
      return false;
    }
#define TALMOREN_CUPS_LOOKUP(name)                                                 \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr) {                                                   \
    failure = std::string(cups_soname) + ": no " #name;                            \
    return false;                                                                  \
  }
    TALMOREN_CUPS_ENTRIES(TALMOREN_CUPS_LOOKUP)
#undef TALMOREN_CUPS_LOOKUP
    return true;
  }();
  if (!loaded) {
    reason = failure;
    return nullptr;
  }
  return &library;
}

// The library once loaded; every use below comes after a connection.
const CupsLibrary* cups = nullptr;

constexpr const char* job_title = "talmoren report";
// How often the library's own waits ask whether the request may go on; the
// watch of the request ends it sooner when it must.
constexpr double library_wait_s = 1.0;

// The line that a fatal signal's handler writes once the terminal is given
// back, when a job could not be cancelled: made by the main flow before the
// signal is let through.
char g_signal_note[600];
volatile std::sig_atomic_t g_signal_note_length = 0;

// The printer is used from a full-screen program: the service must never
// ask for a password on the terminal. A request that needs one fails.
const char* no_password(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                        const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// The last request's status, in the service's words. Only for what the
// library itself sets for the request just made (a connection, the lookup
// of a destination).
std::string last_error_text() {
  const char* text = cups->cupsLastErrorString();
  if (text != nullptr && *text != '\0') return text;
  return cups->ippErrorString(cups->cupsLastError());
}

// The destination LPDEST or PRINTER names, as the service's library reads
// them (a PRINTER of "lp" is the traditional placeholder and names none).
std::string chosen_by_environment() {
  const char* lpdest = std::getenv("LPDEST");
  if (lpdest != nullptr && *lpdest != '\0') return lpdest;
  const char* printer = std::getenv("PRINTER");
  if (printer != nullptr && *printer != '\0' && std::strcmp(printer, "lp") != 0) return printer;
  return "";
}

bool is_error(ipp_status_t status) {
  return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// "30 s", or "500 ms" for a bound that is not whole seconds.
std::string duration_text(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The error number of a request the service refused at the HTTP level.
std::uint8_t http_error_number(http_status_t status) {
  switch (status) {
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_FORBIDDEN:
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED:
      return err::permission_denied;
    case HTTP_STATUS_NOT_FOUND:
    case HTTP_STATUS_SERVICE_UNAVAILABLE:
      return err::device_unavailable;
    default:
      return err::device_io_error;
  }
}

// The sheet of a destination's "media-col-default", when it names a size
// (a raw queue reports none).
MediaArea media_of(ipp_t* response) {
  MediaArea media;
  ipp_attribute_t* col =
      cups->ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION);
  ipp_t* sheet = col != nullptr ? cups->ippGetCollection(col, 0) : nullptr;
  if (sheet == nullptr) return media;
  const auto integer = [](ipp_t* in, const char* name) {
    ipp_attribute_t* found = cups->ippFindAttribute(in, name, IPP_TAG_INTEGER);
    return found != nullptr ? cups->ippGetInteger(found, 0) : 0;
  };
  ipp_attribute_t* size = cups->ippFindAttribute(sheet, "media-size", IPP_TAG_BEGIN_COLLECTION);
  ipp_t* dimensions = size != nullptr ? cups->ippGetCollection(size, 0) : nullptr;
  if (dimensions == nullptr) return media;
  media.width = integer(dimensions, "x-dimension");
  media.length = integer(dimensions, "y-dimension");
  media.left = integer(sheet, "media-left-margin");
  media.right = integer(sheet, "media-right-margin");
  media.top = integer(sheet, "media-top-margin");
  media.bottom = integer(sheet, "media-bottom-margin");
  return media;
}

// What a request is doing when it ends: asking (an answer is awaited),
// sending the page (the service must take the bytes) or awaiting the
// answer to the whole page.
enum class Phase { ask, send, confirm };

}  // namespace

std::uint8_t print_service_error_number(int ipp_status, bool timed_out) {
  if (timed_out) return err::device_timeout;
  switch (static_cast<ipp_status_t>(ipp_status)) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return err::device_unavailable;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return err::device_fault;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return err::permission_denied;
    case IPP_STATUS_ERROR_TIMEOUT:
      return err::device_timeout;
    default:
      return err::device_io_error;
  }
}

struct PrintQueue::Impl {
  std::chrono::milliseconds timeout{0};
  // How long a cancel, or the read-back of a job whose answer was lost,
  // may wait for the service.
  std::chrono::milliseconds cancel_bound{0};
  http_t* http = nullptr;
  std::string name;
  int job_id = 0;  // the job begun and not yet completed, 0 for none
  // The page's bytes until its end: the job is made then, fitted to the
  // lines the page has, and the page sent whole as its document.
  std::string page;
  bool signals_held = false;
  bool state_checked = false;  // the destination's state was just looked at
  // The sheet the destination prints on, and the options of its entry in
  // the user's and the system's lpoptions, as found with its state.
  MediaArea media;
  std::vector<JobOption> dest_options;
  sigset_t mask_before_job{};
  std::string cancel_note;
  // The bound of the request under way; made at the first request.
  std::unique_ptr<RequestWatch> watch;
  std::chrono::milliseconds request_bound{0};
  RequestWatch::Clock::time_point request_deadline{};
  // Where the last request's answer sent it ("" when it did not).
  std::string redirect_to;

  ~Impl() { disconnect(); }

  // The library's own waits go on only while the request's bound lasts.
  // Its reads that do not block are those of the rest of an answer it has
  // done with (an answer whose length says more than it holds): not waited
  // for at all, so the library drops the connection and the next request
  // makes a new one.
  static int on_wait(http_t* connection, void* data) {
    const Impl& q = *static_cast<Impl*>(data);
    if (!q.watch || cups->httpGetBlocking(connection) == 0) return 0;
    q.watch->set_fd(cups->httpGetFd(connection));
    return q.watch->outcome() == RequestWatch::Outcome::none && !q.watch->overdue() ? 1 : 0;
  }

  // Connects to the service named by CUPS_SERVER or the client settings,
  // read afresh, within `wait`. Returns false with `reason` set when it
  // cannot be reached.
  bool connect(std::string& reason) { return connect(reason, timeout); }
  bool connect(std::string& reason, std::chrono::milliseconds wait) {
    if (cups == nullptr) cups = load_cups(reason);
    if (cups == nullptr) return false;
    cups->cupsSetServer(nullptr);
    cups->cupsSetPasswordCB2(no_password, nullptr);
    const int msec = static_cast<int>(wait.count());
    // Made without connecting, so that a failed connection leaves its
    // reason behind.
    http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC,
                              cups->cupsEncryption(), 1, 0, nullptr);
    if (http == nullptr) {
      reason = PrintQueue::server() + ": " + last_error_text();
      return false;
    }
    if (cups->httpReconnect2(http, msec, nullptr) != 0) {
      reason = not_reached_words(cups->httpError(http));
      disconnect();
      return false;
    }
    cups->httpSetTimeout(http, library_wait_s, on_wait, this);
    return true;
  }

  // Why the service could not be reached, naming the server tried. The
  // library reports every connection that nothing took as "Host is down":
  // a local socket that is not there is said plainly, and a server that
  // takes no connection is said to run no print service there.
  static std::string not_reached_words(int error) {
    const std::string host = PrintQueue::server();
    if (!host.empty() && host[0] == '/') {
      struct stat info {};
      if (::stat(host.c_str(), &info) != 0) error = errno;
      if (error == ENOENT || error == ECONNREFUSED || error == EHOSTDOWN) {
        return host + ": the print service is not running (" + std::strerror(error) + ")";
      }
    } else if (error == ECONNREFUSED || error == EHOSTDOWN) {
      return host + ": no print service answers there (it is not running, or the host is down)";
    }
    return host + ": " + (error != 0 ? std::strerror(error) : last_error_text());
  }

  void disconnect() {
    if (watch) (void)watch->disarm();
    if (http != nullptr) cups->httpClose(http);
    http = nullptr;
  }

  // One request to the service, from here to end_request(), ends within
  // `bound` in all. A connection that the last answer ended is made again
  // first, within the bound.
  void begin_request(std::chrono::milliseconds bound, bool watch_signals) {
    if (!watch) watch = std::make_unique<RequestWatch>();
    request_bound = bound;
    request_deadline = RequestWatch::Clock::now() + bound;
    if (cups->httpGetFd(http) < 0)
      (void)cups->httpReconnect2(http, static_cast<int>(bound.count()), nullptr);
    watch->arm(cups->httpGetFd(http), request_deadline, watch_signals);
  }
  RequestWatch::Outcome end_request() {
    return watch ? watch->disarm() : RequestWatch::Outcome::none;
  }

  // Sends `request` (and frees it) and reads the answer, within the bound
  // of the request under way. It is sent again only when the service asks
  // for something first (encryption, a password) or redirects it, at most
  // `most_sends` times in all: a service that answers so for ever is a
  // failure, never a loop. nullptr when no answer came; failure_of() then
  // says why.
  static constexpr int most_sends = 3;
  ipp_t* do_request(ipp_t* request, const char* resource) {
    ipp_t* response = nullptr;
    redirect_to.clear();
    for (int sends = 0; sends < most_sends && response == nullptr; ++sends) {
      http_status_t status =
          cups->cupsSendRequest(http, request, resource, cups->ippLength(request));
      if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) {
        response = read_answer(resource);
        status = cups->httpGetStatus(http);
      }
      if (status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST) {
        const char* location = cups->httpGetField(http, HTTP_FIELD_LOCATION);
        redirect_to = location != nullptr ? location : "";
      }
      const bool asked_again =
          status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_UPGRADE_REQUIRED ||
          (status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST);
      if (!asked_again || (watch && watch->outcome() != RequestWatch::Outcome::none)) break;
    }
    cups->ippDelete(request);
    return response;
  }

  // Reads the answer to the request just sent. The library waits for each
  // piece of an answer's IPP message no longer than its own wait, whatever
  // the wait's callback says: while the answer is read that wait is the
  // rest of the request's bound, so that a pause in the middle of it (a
  // busy service, a lost packet sent again) is no broken answer. The watch
  // still ends it at the deadline.
  ipp_t* read_answer(const char* resource) {
    const double left =
        std::chrono::duration<double>(request_deadline - RequestWatch::Clock::now()).count();
    cups->httpSetTimeout(http, std::max(library_wait_s, left), on_wait, this);
    ipp_t* response = cups->cupsGetResponse(http, resource);
    cups->httpSetTimeout(http, library_wait_s, on_wait, this);
    if (response != nullptr) leave_rest_of_answer();
    return response;
  }

  // The IPP message of an answer is whole once read; an answer whose
  // length says it holds more keeps the connection waiting for bytes that
  // may never come (the library would wait for them before the next
  // request). Those already here are read; for the others the connection
  // is ended, and the next request makes a new one.
  void leave_rest_of_answer() {
    if (cups->httpGetState(http) == HTTP_STATE_WAITING) return;
    if (cups->httpGetReady(http) == 0) cups->httpShutdown(http);
    cups->httpFlush(http);
  }

  // Why the request that just ended failed, in words that fit what
  // happened: the bound, the service's IPP status and words, its HTTP
  // status, or what became of the connection.
  PrinterFailure failure_of(Phase phase, RequestWatch::Outcome outcome, ipp_t* response,
                            http_status_t http_status) const {
    // The library's own wait gives up too once the bound is over.
    if (outcome == RequestWatch::Outcome::none && http != nullptr &&
        cups->httpError(http) == ETIMEDOUT) {
      outcome = RequestWatch::Outcome::deadline;
    }
    if (outcome == RequestWatch::Outcome::deadline) {
      return {err::device_timeout,
              phase == Phase::send
                  ? "the print service did not take the page in " + duration_text(request_bound)
                  : "no answer from the print service in " + duration_text(request_bound)};
    }
    if (outcome == RequestWatch::Outcome::signal) {
      return {err::device_io_error, "broken off by a signal"};
    }
    if (response != nullptr) {
      const ipp_status_t status = cups->ippGetStatusCode(response);
      if (is_error(status)) {
        ipp_attribute_t* message = cups->ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
        const char* text = message != nullptr ? cups->ippGetString(message, 0, nullptr) : nullptr;
        return {print_service_error_number(status, false),
                text != nullptr && *text != '\0' ? text : cups->ippErrorString(status)};
      }
    }
    if (http_status == HTTP_STATUS_NONE && http != nullptr) http_status = cups->httpGetStatus(http);
    // The library's own code for a password it did not get: the service
    // answered 401.
    if (http_status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED) {
      http_status = HTTP_STATUS_UNAUTHORIZED;
    }
    if (http_status >= HTTP_STATUS_MULTIPLE_CHOICES && http_status < HTTP_STATUS_BAD_REQUEST) {
      return {err::device_io_error, "the print service sent the request elsewhere (HTTP " +
                                        std::to_string(static_cast<int>(http_status)) + " " +
                                        cups->httpStatus(http_status) +
                                        (redirect_to.empty() ? "" : ": " + redirect_to) + ")"};
    }
    if (http_status >= HTTP_STATUS_MULTIPLE_CHOICES && http_status < 600) {
      return {http_error_number(http_status), "the print service answered HTTP " +
                                                  std::to_string(static_cast<int>(http_status)) +
                                                  " " + cups->httpStatus(http_status)};
    }
    // A connection that the service reset or closed shows as a broken pipe,
    // a reset or no error at all, depending on what the library was doing
    // when it found out: one set of words for all of them.
    const int error = http != nullptr ? cups->httpError(http) : 0;
    // A status line that said OK and then no answer the library could read
    // (a header line longer than it takes): the answer is not HTTP.
    if (response == nullptr && error == 0 && http_status == HTTP_STATUS_OK) {
      return {err::device_io_error, "the print service's answer is not HTTP"};
    }
    switch (error) {
      case EINVAL:
        return {err::device_io_error, "the print service's answer is not IPP"};
      case 0:
      case ECONNRESET:
      case EPIPE:
      case ENOTCONN:
      case ECONNABORTED:
        if (response != nullptr) {
          return {err::device_io_error, "the print service's answer holds no result"};
        }
        return {err::device_io_error, "the print service broke the connection off"};
      default:
        return {err::device_io_error,
                std::string("the connection to the print service failed: ") + std::strerror(error)};
    }
  }

  // A failure of a request: a fatal signal that is waiting ends the program
  // first (its job cancelled); otherwise the failure is thrown.
  [[noreturn]] void raise_failure(const PrinterFailure& failure) {
    if (signals_held && fatal_signal_pending()) end_for_signal();
    throw failure;
  }

  // Asks the service about the destination `name` on this connection, with
  // its timeout. A stopped destination is refused; one the service does not
  // know is looked for once more among those it can find elsewhere (printers
  // it discovers on the network).
  void find(const std::string& wanted) {
    name = wanted;
    state_checked = true;
    ipp_t* request = cups->ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    cups->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                           cups->ippPort(), "/printers/%s", wanted.c_str());
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted_attributes[] = {"printer-name", "printer-state",
                                                    "printer-state-message",
                                                    "printer-state-reasons", "media-col-default"};
    cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        sizeof wanted_attributes / sizeof wanted_attributes[0], nullptr,
                        wanted_attributes);
    begin_request(timeout, signals_held);
    ipp_t* response = do_request(request, "/");
    RequestWatch::Outcome outcome = end_request();
    if (response == nullptr || is_error(cups->ippGetStatusCode(response))) {
      const bool not_found = outcome == RequestWatch::Outcome::none && response != nullptr &&
                             cups->ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND;
      if (not_found) {
        cups->ippDelete(response);
        // The service answered: the wider search is quick.
        begin_request(timeout, signals_held);
        cups_dest_t* dest = cups->cupsGetNamedDest(http, wanted.c_str(), nullptr);
        outcome = end_request();
        if (dest != nullptr) {
          name = dest->name;
          media = MediaArea{};
          keep_options(dest);
          cups->cupsFreeDests(1, dest);
          return;
        }
        if (outcome != RequestWatch::Outcome::none) {
          raise_failure(failure_of(Phase::ask, outcome, nullptr, HTTP_STATUS_NONE));
        }
        raise_failure({err::device_unavailable, last_error_text()});
      }
      const PrinterFailure failure = failure_of(Phase::ask, outcome, response, HTTP_STATUS_NONE);
      cups->ippDelete(response);
      raise_failure(failure);
    }
    // The destination's own spelling of its name; an empty one names
    // nothing, and the name asked for stands.
    if (ipp_attribute_t* found = cups->ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
      const char* own = cups->ippGetString(found, 0, nullptr);
      if (own != nullptr && *own != '\0') name = own;
    }
    std::string why;
    ipp_attribute_t* state = cups->ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    if (state != nullptr && cups->ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
      why = stopped_words(response);
    }
    media = media_of(response);
    cups->ippDelete(response);
    if (!why.empty()) raise_failure({err::device_fault, why});
    find_options();
  }

  // The destination's options from the user's and the system's lpoptions
  // (and the service's defaults for it), read afresh for each job as lp
  // does.
  void find_options() {
    dest_options.clear();
    begin_request(timeout, signals_held);
    cups_dest_t* dest = cups->cupsGetNamedDest(http, name.c_str(), nullptr);
    const RequestWatch::Outcome outcome = end_request();
    if (outcome != RequestWatch::Outcome::none) {
      if (dest != nullptr) cups->cupsFreeDests(1, dest);
      raise_failure(failure_of(Phase::ask, outcome, nullptr, HTTP_STATUS_NONE));
    }
    if (dest == nullptr) return;
    keep_options(dest);
    cups->cupsFreeDests(1, dest);
  }

  void keep_options(const cups_dest_t* dest) {
    dest_options.clear();
    for (int i = 0; i < dest->num_options; ++i) {
      dest_options.emplace_back(dest->options[i].name, dest->options[i].value);
    }
  }

  // The job's options: the destination's, then those that fit the report
  // to one sheet where the destination has not set them.
  int job_options(cups_option_t** options, int lines) const {
    int count = 0;
    for (const JobOption& option : dest_options) {
      count = cups->cupsAddOption(option.first.c_str(), option.second.c_str(), count, options);
    }
    for (const JobOption& option : page_fit_options(media, lines)) {
      if (cups->cupsGetOption(option.first.c_str(), count, *options) == nullptr) {
        count = cups->cupsAddOption(option.first.c_str(), option.second.c_str(), count, options);
      }
    }
    return count;
  }

  // "stopped", then the state message or the first reason that says
  // something.
  static std::string stopped_words(ipp_t* response) {
    ipp_attribute_t* message =
        cups->ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
    ipp_attribute_t* reasons =
        cups->ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
    const char* text = message != nullptr ? cups->ippGetString(message, 0, nullptr) : nullptr;
    if (text != nullptr && *text != '\0') return std::string("stopped: ") + text;
    const int count = reasons != nullptr ? cups->ippGetCount(reasons) : 0;
    for (int i = 0; i < count; ++i) {
      const char* reason = cups->ippGetString(reasons, i, nullptr);
      if (reason != nullptr && *reason != '\0' && std::strcmp(reason, "none") != 0) {
        return std::string("stopped (") + reason + ")";
      }
    }
    return "stopped";
  }

  // While a job is open, a signal that ends the program is held back until
  // the job is completed or cancelled: a client that vanishes mid-job
  // leaves the service holding a job without its document. The request
  // under way watches for it and breaks off at once.
  void hold_fatal_signals() {
    if (signals_held) return;
    signals_held = block_fatal_signals(mask_before_job);
  }
  void release_fatal_signals() {
    if (!signals_held) return;
    signals_held = false;
    restore_signal_mask(mask_before_job);
  }

  void begin_job(int lines) {
    // The destination was looked at when it was found; a later page looks
    // again, since it may have been stopped in between.
    if (!state_checked) find(name);
    state_checked = false;
    hold_fatal_signals();
    const int id = create_job(lines);
    job_id = id;
    // The document's request lasts from here to its answer: one bound.
    begin_request(timeout, true);
    const http_status_t status =
        cups->cupsStartDocument(http, name.c_str(), job_id, job_title, CUPS_FORMAT_TEXT, 1);
    if (status != HTTP_STATUS_CONTINUE) {
      const RequestWatch::Outcome outcome = end_request();
      raise_failure(failure_of(Phase::ask, outcome, nullptr, status));
    }
  }

  // Asks for the page's job, with the destination's options and those that
  // fit `lines` lines to one sheet. Returns its id; throws (the fatal
  // signals given back) when the service made none, in the words of its
  // answer, of its HTTP status or of what became of the connection. An id
  // that is not positive names no job.
  int create_job(int lines) {
    ipp_t* request = cups->ippNewRequest(IPP_OP_CREATE_JOB);
    add_printer_target(request);
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_title);
    cups_option_t* options = nullptr;
    const int option_count = job_options(&options, lines);
    cups->cupsEncodeOptions2(request, option_count, options, IPP_TAG_OPERATION);
    cups->cupsEncodeOptions2(request, option_count, options, IPP_TAG_JOB);
    cups->cupsFreeOptions(option_count, options);
    const std::string resource = "/printers/" + name;
    begin_request(timeout, true);
    ipp_t* response = do_request(request, resource.c_str());
    const RequestWatch::Outcome outcome = end_request();
    int id = 0;
    PrinterFailure failure{err::device_io_error, "the print service made no job"};
    if (response != nullptr && outcome == RequestWatch::Outcome::none &&
        !is_error(cups->ippGetStatusCode(response))) {
      ipp_attribute_t* found = cups->ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
      id = found != nullptr ? cups->ippGetInteger(found, 0) : 0;
      if (found != nullptr && id <= 0) {
        failure.reason = "the print service gave the job the number " + std::to_string(id);
      }
    } else {
      failure = failure_of(Phase::ask, outcome, response, HTTP_STATUS_NONE);
    }
    cups->ippDelete(response);
    if (id > 0) return id;
    if (fatal_signal_pending()) end_for_signal();
    release_fatal_signals();
    throw failure;
  }

  void send(const char* data, std::size_t length) {
    const http_status_t status = cups->cupsWriteRequestData(http, data, length);
    if (status != HTTP_STATUS_CONTINUE) fail_send(status);
  }

  void flush() {
    if (cups->httpFlushWrite(http) < 0) fail_send(HTTP_STATUS_ERROR);
  }

  // The page could not be sent. A service that refuses it (a request too
  // large) may answer and close the connection before it has read it all:
  // the status line of that answer, when it is waiting to be read, says why.
  // (The library gives up on a connection whose write failed, so it is read
  // straight from the socket, without taking it.)
  [[noreturn]] void fail_send(http_status_t status) {
    if (status == HTTP_STATUS_ERROR && watch->outcome() == RequestWatch::Outcome::none) {
      char head[64] = {};
      const ssize_t got =
          ::recv(cups->httpGetFd(http), head, sizeof head - 1, MSG_PEEK | MSG_DONTWAIT);
      int code = 0;
      if (got > 0 && std::sscanf(head, "HTTP/%*d.%*d %3d", &code) == 1 &&
          code >= HTTP_STATUS_MULTIPLE_CHOICES && code < 600) {
        status = static_cast<http_status_t>(code);
      }
    }
    const RequestWatch::Outcome outcome = end_request();
    raise_failure(failure_of(Phase::send, outcome, nullptr, status));
  }

  // The end of the document and the service's answer to it. Throws when
  // the service has not confirmed the whole page.
  void finish_document() {
    const std::string resource = "/printers/" + name;
    ipp_t* response = read_answer(resource.c_str());
    const RequestWatch::Outcome outcome = end_request();
    if (response != nullptr && outcome == RequestWatch::Outcome::none &&
        !is_error(cups->ippGetStatusCode(response))) {
      cups->ippDelete(response);
      return;
    }
    const bool lost = outcome == RequestWatch::Outcome::none &&
                      (response == nullptr || !is_error(cups->ippGetStatusCode(response))) &&
                      cups->httpGetStatus(http) < HTTP_STATUS_MULTIPLE_CHOICES;
    const PrinterFailure failure = failure_of(Phase::confirm, outcome, response, HTTP_STATUS_NONE);
    cups->ippDelete(response);
    // The connection broke before the answer came: the service may still
    // have the page, which its job then shows.
    if (lost && !(signals_held && fatal_signal_pending()) && job_has_document(job_id)) return;
    raise_failure(failure);
  }

  // Reads the job's state back on a connection of its own, within the
  // cancel bound: true when the service holds its document, in a job that
  // is neither cancelled nor aborted.
  bool job_has_document(int id) {
    disconnect();
    std::string reason;
    const std::chrono::milliseconds bound = cancel_bound;
    if (!connect(reason, bound)) return false;
    ipp_t* request = cups->ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    add_job_target(request, id);
    static const char* const wanted_attributes[] = {"job-state", "number-of-documents"};
    cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        sizeof wanted_attributes / sizeof wanted_attributes[0], nullptr,
                        wanted_attributes);
    begin_request(bound, false);
    ipp_t* response = do_request(request, "/jobs/");
    const RequestWatch::Outcome outcome = end_request();
    bool printed = false;
    if (response != nullptr && outcome == RequestWatch::Outcome::none &&
        !is_error(cups->ippGetStatusCode(response))) {
      ipp_attribute_t* state = cups->ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
      ipp_attribute_t* documents =
          cups->ippFindAttribute(response, "number-of-documents", IPP_TAG_INTEGER);
      const int job_state = state != nullptr ? cups->ippGetInteger(state, 0) : 0;
      printed = documents != nullptr && cups->ippGetInteger(documents, 0) >= 1 &&
                job_state != IPP_JSTATE_CANCELED && job_state != IPP_JSTATE_ABORTED;
    }
    cups->ippDelete(response);
    disconnect();
    return printed;
  }

  // The destination and the user, as every request about a job names them.
  void add_printer_target(ipp_t* request) const {
    char uri[HTTP_MAX_URI];
    cups->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                           cups->ippPort(), "/printers/%s", name.c_str());
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                       cups->cupsUser());
  }

  void add_job_target(ipp_t* request, int id) {
    add_printer_target(request);
    cups->ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  }

  // Cancels the job `id` on a connection of its own (the one that carries
  // the document may be in the middle of it), within the cancel bound.
  // Returns "" once cancelled, else why not.
  std::string cancel(int id) {
    std::string reason;
    const std::chrono::milliseconds bound = cancel_bound;
    if (!connect(reason, bound)) return reason;
    ipp_t* request = cups->ippNewRequest(IPP_OP_CANCEL_JOB);
    add_job_target(request, id);
    begin_request(bound, false);
    ipp_t* response = do_request(request, "/jobs/");
    const RequestWatch::Outcome outcome = end_request();
    std::string why;
    if (response == nullptr || outcome != RequestWatch::Outcome::none ||
        is_error(cups->ippGetStatusCode(response))) {
      why = failure_of(Phase::ask, outcome, response, HTTP_STATUS_NONE).reason;
    }
    cups->ippDelete(response);
    disconnect();
    return why;
  }

  // Cancels the unfinished job, noting what could not be cancelled; the
  // fatal signals stay held.
  void cancel_open_job() {
    const int id = job_id;
    job_id = 0;
    disconnect();
    if (id == 0) return;
    const std::string why = cancel(id);
    if (!why.empty()) {
      cancel_note = "job " + std::to_string(id) + " left with the print service: " + why;
    }
  }

  void cancel_job() {
    cancel_open_job();
    release_fatal_signals();
  }

  // A fatal signal came while the job was open: cancel it, leave the line
  // for the handler, and let the signal end the program.
  void end_for_signal() {
    cancel_open_job();
    set_signal_note(cancel_note.empty() ? ""
                                        : "talmoren: printer " + shown_text("\"" + name + "\"") +
                                              ": " + shown_text(cancel_note) + "\n");
    release_fatal_signals();
    // Still here: the signal is ignored. The request stays broken off.
    set_signal_note("");
  }

  static void set_signal_note(std::string_view line) {
    g_signal_note_length = 0;
    std::size_t length = 0;
    for (; length < line.size() && length < sizeof g_signal_note; ++length) {
      g_signal_note[length] = line[length];
    }
    g_signal_note_length = static_cast<std::sig_atomic_t>(length);
  }
};

PrintQueue::PrintQueue(const WaitBounds& bounds, std::string name)
    : wanted_(std::move(name)), impl_(std::make_unique<Impl>()) {
  impl_->timeout = bounds.print_service_request;
  impl_->cancel_bound = std::min(bounds.job_cancel, bounds.print_service_request);
}

void PrintQueue::open() {
  open(wanted_);
}

PrintQueue::~PrintQueue() {
  close();
}

std::string PrintQueue::server() {
  if (cups == nullptr) return "";
  const char* host = cups->cupsServer();
  if (host == nullptr) return "";
  if (*host == '/') return host;
  return std::string(host) + ":" + std::to_string(cups->ippPort());
}

const std::string& PrintQueue::name() const {
  return impl_->name;
}

const std::string& PrintQueue::cancel_note() const {
  return impl_->cancel_note;
}

void PrintQueue::write_note_after_signal() {
  const std::sig_atomic_t length = g_signal_note_length;
  if (length <= 0) return;
  [[maybe_unused]] const ssize_t n =
      ::write(STDERR_FILENO, g_signal_note, static_cast<std::size_t>(length));
}

namespace {

// "idle, accepting jobs", from the options the service gives a destination.
std::string state_words(const cups_dest_t& dest) {
  const char* state = cups->cupsGetOption("printer-state", dest.num_options, dest.options);
  const char* accepting =
      cups->cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  std::string words = "state unknown";
  if (state != nullptr) {
    const int value = std::atoi(state);
    words = value == IPP_PSTATE_IDLE         ? "idle"
            : value == IPP_PSTATE_PROCESSING ? "printing"
            : value == IPP_PSTATE_STOPPED    ? "stopped"
                                             : "state " + std::string(state);
  }
  if (accepting != nullptr) {
    words += std::strcmp(accepting, "true") == 0 ? ", accepting jobs" : ", not accepting jobs";
  }
  return words;
}

}  // namespace

PrintQueue::Survey PrintQueue::survey(std::chrono::milliseconds timeout) {
  Survey survey;
  Impl q;
  q.timeout = timeout;
  q.cancel_bound = timeout;
  if (!q.connect(survey.reason)) {
    survey.server = server();
    return survey;
  }
  survey.reached = true;
  survey.server = server();
  cups_dest_t* dests = nullptr;
  q.begin_request(timeout, false);
  const int count = cups->cupsGetDests2(q.http, &dests);
  (void)q.end_request();
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance != nullptr) continue;
    const char* state =
        cups->cupsGetOption("printer-state", dests[i].num_options, dests[i].options);
    const char* accepting =
        cups->cupsGetOption("printer-is-accepting-jobs", dests[i].num_options, dests[i].options);
    survey.destinations.push_back({dests[i].name, state_words(dests[i]),
                                   state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED,
                                   accepting == nullptr || std::strcmp(accepting, "false") != 0});
  }
  cups->cupsFreeDests(count, dests);
  ipp_t* request = cups->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  q.begin_request(timeout, false);
  ipp_t* response = q.do_request(request, "/");
  (void)q.end_request();
  if (response != nullptr && !is_error(cups->ippGetStatusCode(response))) {
    ipp_attribute_t* name = cups->ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
    if (name != nullptr) survey.service_default = cups->ippGetString(name, 0, nullptr);
  }
  cups->ippDelete(response);
  q.disconnect();
  return survey;
}

void PrintQueue::open(const std::string& name) {
  Impl& q = *impl_;
  close();
  q.name = name;
  std::string reason;
  if (!q.connect(reason)) throw PrinterFailure{err::device_unavailable, reason};
  try {
    q.find(name);
  } catch (...) {
    q.disconnect();
    throw;
  }
}

bool PrintQueue::open_default() {
  Impl& q = *impl_;
  close();
  q.name.clear();
  std::string reason;
  if (!q.connect(reason)) return false;
  try {
    q.begin_request(q.timeout, false);
    cups_dest_t* dest = cups->cupsGetNamedDest(q.http, nullptr, nullptr);
    const RequestWatch::Outcome outcome = q.end_request();
    if (dest == nullptr) {
      if (outcome != RequestWatch::Outcome::none) {
        throw q.failure_of(Phase::ask, outcome, nullptr, HTTP_STATUS_NONE);
      }
      // An answer that could not be read, or a refusal by HTTP, says
      // nothing about the default: the service's fault, in its words,
      // never the first parallel printer in its place.
      const http_status_t answered = cups->httpGetStatus(q.http);
      if (answered == HTTP_STATUS_ERROR || answered >= HTTP_STATUS_MULTIPLE_CHOICES) {
        throw q.failure_of(Phase::ask, outcome, nullptr, HTTP_STATUS_NONE);
      }
      const ipp_status_t status = cups->cupsLastError();
      if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND ||
          status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        // A destination the user chose that the service does not have is
        // reported, not replaced.
        q.name = chosen_by_environment();
        if (!q.name.empty()) throw PrinterFailure{err::device_unavailable, last_error_text()};
        q.disconnect();
        return false;
      }
      throw PrinterFailure{print_service_error_number(status, false), last_error_text()};
    }
    const std::string name = dest->name != nullptr ? dest->name : "";
    cups->cupsFreeDests(1, dest);
    // A default the service names "" is no destination a job can go to.
    if (name.empty()) {
      throw PrinterFailure{err::device_unavailable, "the print service's default has no name"};
    }
    q.find(name);
  } catch (...) {
    q.disconnect();
    throw;
  }
  return true;
}

void PrintQueue::write_byte(std::uint8_t byte) {
  Impl& q = *impl_;
  if (q.http == nullptr) throw PrinterFailure{err::device_unavailable, "not connected"};
  q.page += static_cast<char>(byte);
}

void PrintQueue::end_page() {
  Impl& q = *impl_;
  const std::string page = std::move(q.page);
  q.page.clear();
  if (q.http == nullptr || page.empty()) return;
  q.begin_job(page_line_count(page));
  q.send(page.data(), page.size());
  q.flush();
  q.finish_document();
  q.job_id = 0;
  q.release_fatal_signals();
}

void PrintQueue::close() {
  Impl& q = *impl_;
  q.page.clear();
  q.cancel_note.clear();
  if (q.job_id != 0) q.cancel_job();
  q.release_fatal_signals();
  q.disconnect();
}

}  // namespace talmoren
