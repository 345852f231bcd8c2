// LinuxPrinterDevice: which printer LPT1 names, opened as the kind it is.
#include "posix/printer/linux_printer.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "posix/printer/descriptor_printer.hpp"
#include "posix/printer/pdf_printer.hpp"
#include "posix/printer/print_queue.hpp"

namespace talmoren {

namespace {

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

}  // namespace

LinuxPrinterDevice::LinuxPrinterDevice(std::chrono::milliseconds bound, std::string default_device)
    : bounds_(WaitBounds::all(bound)), default_device_(std::move(default_device)) {}

// Closing here cancels a job that was begun but not completed, even if the owner never called
// close().
LinuxPrinterDevice::~LinuxPrinterDevice() {
  close();
}

LinuxPrinterDevice::Target LinuxPrinterDevice::printer_target() {
  const char* value = std::getenv("LPT1");
  if (value == nullptr || *value == '\0') return {TargetKind::service_default, ""};
  const std::string text = value;
  // Tested before the slash, so a bare name that counts as a PDF path is never taken for a queue.
  if (is_pdf_path(text)) return {TargetKind::pdf, text};
  if (text.find('/') == std::string::npos) {
    // A bare name is a queue, unless it names a file that already stands for
    // the printer in the working folder (touch report.prn; LPT1=report.prn).
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file counts too; a folder or a missing
    // name falls through to the queue.
    if (::stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      return {TargetKind::path, text};
    }
    return {TargetKind::queue, text};
  }
  return {TargetKind::path, text};
}

void LinuxPrinterDevice::restore_after_signal() {
  DescriptorPrinter::restore_after_signal();
}

void LinuxPrinterDevice::note_after_signal() {
  PrintQueue::write_note_after_signal();
}

// The names and words come from outside (LPT1, the service, the system):
// the line holds only printable text.
void LinuxPrinterDevice::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw Fault{error_number};
}

void LinuxPrinterDevice::open() {
  // Opening an open device changes nothing: LPT1 is read again only after close().
  if (kind_) return;
  failure_.clear();
  queue_ = nullptr;
  try {
    // kind_ is set only when the whole opening succeeded, so after a failure the device counts as
    // closed and close() does nothing.
    kind_ = open_target();
  } catch (const PrinterFailure& f) {
    queue_ = nullptr;
    fail(f.error_number, f.reason);
  }
}

// Sets label_ before each step that can throw, because fail() builds its message from it.
std::unique_ptr<PrinterDevice> LinuxPrinterDevice::open_target() {
  const Target target = printer_target();
  std::unique_ptr<PrinterDevice> kind;
  switch (target.kind) {
    case TargetKind::service_default: {
      label_ = "(the print service's default)";
      auto queue = std::make_unique<PrintQueue>(bounds_);
      bool found = false;
      try {
        found = queue->open_default();
      } catch (const PrinterFailure&) {
        // The queue may know its name before it fails: a stopped default "Office" is reported as
        // "Office" in quotes, not as the service's default.
        if (!queue->name().empty()) label_ = quoted(queue->name());
        throw;
      }
      // False means no service was reached or it has no default; other failures throw, so they
      // never divert the page to default_device_.
      if (!found) {
        label_ = default_device_;
        kind = std::make_unique<DescriptorPrinter>(default_device_, bounds_);
        kind->open();
        return kind;
      }
      label_ = quoted(queue->name());
      // A borrowed pointer: the return moves ownership into kind_, and the queue's address stays
      // the same.
      queue_ = queue.get();
      return queue;
    }
    case TargetKind::queue: {
      label_ = quoted(target.name);
      auto queue = std::make_unique<PrintQueue>(bounds_, target.name);
      queue->open();
      queue_ = queue.get();
      return queue;
    }
    case TargetKind::path:
      kind = std::make_unique<DescriptorPrinter>(target.name, bounds_);
      break;
    case TargetKind::pdf:
      kind = std::make_unique<PdfPrinter>(target.name);
      break;
  }
  label_ = target.name;
  kind->open();
  return kind;
}

void LinuxPrinterDevice::write_byte(std::uint8_t byte) {
  if (!kind_) fail(err::device_unavailable, "not open");
  try {
    kind_->write_byte(byte);
  } catch (const PrinterFailure& f) {
    // kind_ stays open after a failed write, so a later close() can still clean up.
    fail(f.error_number, f.reason);
  }
}

void LinuxPrinterDevice::end_page() {
  // Unlike write_byte(), ending a page on a closed device is no failure.
  if (!kind_) return;
  try {
    kind_->end_page();
  } catch (const PrinterFailure& f) {
    fail(f.error_number, f.reason);
  }
}

void LinuxPrinterDevice::close() {
  if (!kind_) return;
  // Must come before the note is read, since the queue's close() clears the old note and then
  // tries the cancel that may set a new one.
  kind_->close();
  if (queue_ != nullptr) {
    // A job that could not be cancelled is said with the failure, or on
    // its own.
    const std::string& note = queue_->cancel_note();
    if (!note.empty()) {
      // After an earlier failure the note is appended, as in "...; job 12 left with the print
      // service: ..."; otherwise it gets its own "printer" prefix.
      failure_ += failure_.empty() ? "printer " + shown_text(label_) + ": " : "; ";
      failure_ += shown_text(note);
    }
  }
  // Cleared together with kind_, which owns the queue, so that no dangling pointer remains.
  queue_ = nullptr;
  kind_.reset();
}

}  // namespace talmoren
