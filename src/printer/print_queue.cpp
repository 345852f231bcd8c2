#include "printer/print_queue.hpp"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "numbers/numeric.hpp"
#include "screen/control_bytes.hpp"

namespace talmoren {

namespace {

// The print service's client library, loaded when a report first goes to
// the service: a run that prints elsewhere, or not at all, loads none of it
// (nor the thirty libraries it brings along), and the program still runs
// where it is not installed.
#define TALMOREN_CUPS_ENTRIES(X) \
  X(cupsCancelJob2)              \
  X(cupsCreateJob)               \
  X(cupsDoRequest)               \
  X(cupsEncryption)              \
  X(cupsFinishDocument)          \
  X(cupsFreeDests)               \
  X(cupsGetNamedDest)            \
  X(cupsLastError)               \
  X(cupsLastErrorString)         \
  X(cupsServer)                  \
  X(cupsSetPasswordCB2)          \
  X(cupsSetServer)               \
  X(cupsStartDocument)           \
  X(cupsWriteRequestData)        \
  X(httpAssembleURIf)            \
  X(httpClose)                   \
  X(httpConnect2)                \
  X(httpError)                   \
  X(httpFlushWrite)              \
  X(httpReconnect2)              \
  X(httpSetTimeout)              \
  X(ippAddString)                \
  X(ippAddStrings)               \
  X(ippDelete)                   \
  X(ippErrorString)              \
  X(ippFindAttribute)            \
  X(ippGetCount)                 \
  X(ippGetInteger)               \
  X(ippGetString)                \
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
// The cancel of an unfinished job waits for the service no longer than this:
// the program is ending.
constexpr std::chrono::milliseconds cancel_timeout{5000};

// The printer is used from a full-screen program: the service must never
// ask for a password on the terminal. A request that needs one fails.
const char* no_password(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                        const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// The last request's status, in the service's words.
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
  std::chrono::milliseconds timeout;
  http_t* http = nullptr;
  std::string name;
  int job_id = 0;  // the job begun and not yet completed, 0 for none
  bool timed_out = false;
  bool signals_held = false;
  bool state_checked = false;  // the destination's state was just looked at
  sigset_t mask_before_job{};

  static int on_timeout(http_t* /*http*/, void* data) {
    static_cast<Impl*>(data)->timed_out = true;
    return 0;  // give up the request
  }

  // Connects to the service named by CUPS_SERVER or the client settings,
  // read afresh. Returns false with `reason` set when it cannot be reached.
  bool connect(std::string& reason) { return connect(reason, timeout); }
  bool connect(std::string& reason, std::chrono::milliseconds wait) {
    if (cups == nullptr) cups = load_cups(reason);
    if (cups == nullptr) return false;
    cups->cupsSetServer(nullptr);
    cups->cupsSetPasswordCB2(no_password, nullptr);
    timed_out = false;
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
      int error = cups->httpError(http);
      // The library reports every failed connection alike; a local socket
      // that is not there is said plainly.
      struct stat info {};
      const std::string host = PrintQueue::server();
      if (!host.empty() && host[0] == '/' && ::stat(host.c_str(), &info) != 0) error = errno;
      reason =
          PrintQueue::server() + ": " + (error != 0 ? std::strerror(error) : last_error_text());
      disconnect();
      return false;
    }
    cups->httpSetTimeout(http, static_cast<double>(wait.count()) / 1000.0, on_timeout, this);
    return true;
  }

  void disconnect() {
    if (http != nullptr) cups->httpClose(http);
    http = nullptr;
  }

  [[noreturn]] void fail_request() {
    const ipp_status_t status = cups->cupsLastError();
    const bool late = timed_out;
    std::string reason = late ? "no answer from the print service" : last_error_text();
    throw PrinterFailure{print_service_error_number(status, late), reason};
  }

  [[noreturn]] void fail_transfer() {
    const bool late = timed_out;
    const int error = http != nullptr ? cups->httpError(http) : 0;
    std::string reason = late ? "the print service took no data" : last_error_text();
    if (!late && error != 0) reason = std::strerror(error);
    throw PrinterFailure{late ? err::device_timeout : err::device_io_error, reason};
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
    static const char* const wanted_attributes[] = {
        "printer-name", "printer-state", "printer-state-message", "printer-state-reasons"};
    cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        sizeof wanted_attributes / sizeof wanted_attributes[0], nullptr,
                        wanted_attributes);
    timed_out = false;
    ipp_t* response = cups->cupsDoRequest(http, request, "/");
    if (response == nullptr || is_error(cups->cupsLastError())) {
      cups->ippDelete(response);
      if (!timed_out && cups->cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        // The service answered: the wider search is quick.
        cups_dest_t* dest = cups->cupsGetNamedDest(http, wanted.c_str(), nullptr);
        if (dest != nullptr) {
          name = dest->name;
          cups->cupsFreeDests(1, dest);
          return;
        }
        throw PrinterFailure{err::device_unavailable, last_error_text()};
      }
      fail_request();
    }
    std::string why;
    if (ipp_attribute_t* found = cups->ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
      name = cups->ippGetString(found, 0, nullptr);
    }
    ipp_attribute_t* state = cups->ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    if (state != nullptr && cups->ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
      ipp_attribute_t* message =
          cups->ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
      ipp_attribute_t* reasons =
          cups->ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
      const char* text = message != nullptr ? cups->ippGetString(message, 0, nullptr) : nullptr;
      why = "stopped";
      if (text != nullptr && *text != '\0') {
        why += std::string(": ") + text;
      } else if (reasons != nullptr && cups->ippGetCount(reasons) > 0) {
        why += std::string(" (") + cups->ippGetString(reasons, 0, nullptr) + ")";
      }
    }
    cups->ippDelete(response);
    if (!why.empty()) throw PrinterFailure{err::device_fault, why};
  }

  // While a job is open, a signal that ends the program waits until the job
  // is completed or cancelled: a client that vanishes mid-job leaves the
  // service holding a job without its document.
  void hold_fatal_signals() {
    if (signals_held) return;
    sigset_t fatal;
    sigemptyset(&fatal);
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&fatal, sig);
    signals_held = ::sigprocmask(SIG_BLOCK, &fatal, &mask_before_job) == 0;
  }
  void release_fatal_signals() {
    if (!signals_held) return;
    signals_held = false;
    (void)::sigprocmask(SIG_SETMASK, &mask_before_job, nullptr);
  }

  void begin_job() {
    // The destination was looked at when it was found; a later page looks
    // again, since it may have been stopped in between.
    if (!state_checked) find(name);
    state_checked = false;
    timed_out = false;
    hold_fatal_signals();
    const int id = cups->cupsCreateJob(http, name.c_str(), job_title, 0, nullptr);
    if (id == 0) {
      release_fatal_signals();
      fail_request();
    }
    job_id = id;
    if (cups->cupsStartDocument(http, name.c_str(), job_id, job_title, CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE) {
      fail_request();
    }
  }

  void send(const char* data, std::size_t length) {
    if (cups->cupsWriteRequestData(http, data, length) != HTTP_STATUS_CONTINUE) fail_transfer();
  }

  void flush() {
    if (cups->httpFlushWrite(http) < 0) fail_transfer();
  }

  // Cancels the unfinished job on a connection of its own: the one that
  // carries the document is in the middle of it.
  void cancel_job() {
    const int id = job_id;
    job_id = 0;
    disconnect();
    std::string reason;
    if (id != 0 && connect(reason, std::min(timeout, cancel_timeout))) {
      (void)cups->cupsCancelJob2(http, name.c_str(), id, 0);
      disconnect();
    }
    release_fatal_signals();
  }
};

PrintQueue::PrintQueue(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) {
  impl_->timeout = timeout;
}

PrintQueue::~PrintQueue() {
  close();
}

std::string PrintQueue::server() {
  if (cups == nullptr) return "";
  const char* host = cups->cupsServer();
  return host != nullptr ? host : "";
}

const std::string& PrintQueue::name() const {
  return impl_->name;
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
    cups_dest_t* dest = cups->cupsGetNamedDest(q.http, nullptr, nullptr);
    if (dest == nullptr) {
      const ipp_status_t status = cups->cupsLastError();
      if (!q.timed_out && (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND ||
                           status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)) {
        // A destination the user chose that the service does not have is
        // reported, not replaced.
        q.name = chosen_by_environment();
        if (!q.name.empty()) q.fail_request();
        q.disconnect();
        return false;
      }
      q.fail_request();
    }
    const std::string name = dest->name;
    cups->cupsFreeDests(1, dest);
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
  if (q.job_id == 0) q.begin_job();
  const char ch = static_cast<char>(byte);
  q.send(&ch, 1);
  if (byte == ctl::lf) q.flush();
}

void PrintQueue::end_page() {
  Impl& q = *impl_;
  if (q.http == nullptr || q.job_id == 0) return;
  q.timed_out = false;
  const ipp_status_t status = cups->cupsFinishDocument(q.http, q.name.c_str());
  if (is_error(status)) q.fail_request();
  q.job_id = 0;
  q.release_fatal_signals();
}

void PrintQueue::close() {
  Impl& q = *impl_;
  if (q.job_id != 0) q.cancel_job();
  q.disconnect();
}

}  // namespace talmoren
