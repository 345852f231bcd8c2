/*
 * Builds the text of the printer report and its exit status. The settings are gathered first, from
 * environment variables, the two lpoptions files and one survey of the print service;
 * choose_printer turns them into a choice. The choice rests on the survey, so the survey runs
 * before it. The report then has two parts, what the service knows and where P prints, and both go
 * by the same survey. Names, states and targets pass through shown_text on their way into the
 * text.
 */
#include "posix/printer/printer_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "numbers/shown_text.hpp"
#include "posix/printer/linux_printer.hpp"
#include "posix/printer/print_queue.hpp"
#include "printer/printer_choice.hpp"

namespace talmoren {

namespace {

// An unset variable and one set to nothing both give "", so callers only test for empty.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The file's text as far as it can be read; empty when it cannot be opened.
std::string file_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 4096> block;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    // An interrupted read is tried again; any other error ends the loop as the end of the file
    // does, and the text read so far is kept.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Appends each part to the report's text.
template <typename... Parts>
void add(std::string& out, const Parts&... parts) {
  (out.append(std::string_view(parts)), ...);
}

// stat follows symbolic links, so a link whose target is gone counts as not there.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The user's and the system's lpoptions, where the service's library
// reads them.
void read_lpoptions(PrinterSetting& setting) {
  const std::string home = environment("HOME");
  // Without HOME the path would turn into /.cups/lpoptions at the root, so the user's file is
  // skipped.
  if (!home.empty()) setting.user_default = lpoptions_default(file_text(home + "/.cups/lpoptions"));
  std::string root = environment("CUPS_SERVERROOT");
  if (root.empty()) root = "/etc/cups";
  setting.system_default = lpoptions_default(file_text(root + "/lpoptions"));
}

}  // namespace

std::string printers_report(int& status) {
  PrinterSetting setting;
  setting.lpt1 = environment("LPT1");
  setting.lpdest = environment("LPDEST");
  setting.printer = environment("PRINTER");
  setting.default_device = LinuxPrinterDevice::default_device_path;
  read_lpoptions(setting);
  const PrintQueue::Survey survey =
      PrintQueue::survey(LinuxPrinterDevice::default_bounds.print_service_request);
  setting.service_reached = survey.reached;
  setting.service_default = survey.service_default;
  const bool lpt1_is_file =
      LinuxPrinterDevice::printer_target().kind == LinuxPrinterDevice::TargetKind::path;
  const PrinterChoice choice = choose_printer(setting, lpt1_is_file);

  std::string out;
  if (!survey.reached) {
    // The reason names the server it tried.
    add(out, "Print service: ", shown_text(survey.reason), "\n");
  } else if (survey.destinations.empty()) {
    add(out, "The print service at ", shown_text(survey.server), " has no destinations.\n");
  } else {
    add(out, "Destinations of the print service at ", shown_text(survey.server), ":\n");
    // The width is taken from the shown names, as these are what is printed and may differ in
    // length from the raw ones. It also keeps the unsigned subtraction below from wrapping. With
    // names of 4 and 7 characters the width is 7: the short one gets 7 - 4 + 2 = 5 spaces, the
    // long one 2.
    std::size_t width = 0;
    for (const auto& d : survey.destinations) width = std::max(width, shown_text(d.name).size());
    for (const auto& d : survey.destinations) {
      // The kind is tested too, so a file that happens to be spelled like a destination puts no
      // star on it.
      const bool chosen = choice.kind == ChoiceKind::queue && d.name == choice.target;
      const std::string name = shown_text(d.name);
      add(out, (chosen ? "  * " : "    "), name, std::string(width - name.size() + 2, ' '),
          shown_text(d.state), (d.name == survey.service_default ? ", the service's default" : ""),
          "\n");
    }
  }
  bool found = true;
  switch (choice.kind) {
    case ChoiceKind::queue: {
      const auto listed = std::find_if(survey.destinations.begin(), survey.destinations.end(),
                                       [&](const auto& d) { return d.name == choice.target; });
      add(out, "P prints to the queue ", shown_text("\"" + choice.target + "\""), ": ", choice.why);
      // listed may be dereferenced only once this test has ruled out the end of the list.
      if (listed == survey.destinations.end()) {
        add(out, "; the print service has no such queue");
        found = false;
      } else {
        // What P would meet there, and the command that puts it right.
        const std::string name = shown_text(choice.target);
        if (listed->stopped) add(out, "; it is stopped (cupsenable ", name, " starts it)");
        if (!listed->accepting) {
          add(out, "; it is not accepting jobs (cupsaccept ", name, " lets it take them)");
        }
        // A queue that is listed but stopped or refusing jobs counts as not found, and so gives
        // status 1.
        found = !listed->stopped && listed->accepting;
      }
      add(out, ".\n");
      break;
    }
    // The PDF file is not looked for, so found stays true and the status is 0.
    case ChoiceKind::pdf:
      add(out, "P prints to the PDF file ", shown_text(choice.target), ": ", choice.why, ".\n");
      break;
    case ChoiceKind::path:
      // A path, unlike a PDF file, has to exist already.
      found = exists(choice.target);
      add(out, "P prints to ", shown_text(choice.target), ": ", choice.why,
          (found ? "" : "; it is not there"), ".\n");
      break;
  }
  // With nothing to print to and no print service, the way that needs
  // neither.
  if (!found && !survey.reached) {
    add(out, "Without a printer, LPT1=report.pdf prints each report to a PDF file.\n");
  }
  status = found ? 0 : 1;
  return out;
}

}  // namespace talmoren
