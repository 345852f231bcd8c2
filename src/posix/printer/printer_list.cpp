#include "posix/printer/printer_list.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "numbers/shown_text.hpp"
#include "posix/printer/linux_printer.hpp"
#include "posix/printer/print_queue.hpp"
#include "printer/printer_choice.hpp"

namespace talmoren {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The user's and the system's lpoptions, where the service's library
// reads them.
void read_lpoptions(PrinterSetting& setting) {
  const std::string home = environment("HOME");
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

  std::ostringstream out;
  if (!survey.reached) {
    // The reason names the server it tried.
    out << "Print service: " << shown_text(survey.reason) << "\n";
  } else if (survey.destinations.empty()) {
    out << "The print service at " << shown_text(survey.server) << " has no destinations.\n";
  } else {
    out << "Destinations of the print service at " << shown_text(survey.server) << ":\n";
    std::size_t width = 0;
    for (const auto& d : survey.destinations) width = std::max(width, shown_text(d.name).size());
    for (const auto& d : survey.destinations) {
      const bool chosen = choice.kind == ChoiceKind::queue && d.name == choice.target;
      const std::string name = shown_text(d.name);
      out << (chosen ? "  * " : "    ") << name << std::string(width - name.size() + 2, ' ')
          << shown_text(d.state)
          << (d.name == survey.service_default ? ", the service's default" : "") << "\n";
    }
  }
  bool found = true;
  switch (choice.kind) {
    case ChoiceKind::queue: {
      const auto listed = std::find_if(survey.destinations.begin(), survey.destinations.end(),
                                       [&](const auto& d) { return d.name == choice.target; });
      out << "P prints to the queue " << shown_text("\"" + choice.target + "\"") << ": "
          << choice.why;
      if (listed == survey.destinations.end()) {
        out << "; the print service has no such queue";
        found = false;
      } else {
        // What P would meet there, and the command that puts it right.
        const std::string name = shown_text(choice.target);
        if (listed->stopped) out << "; it is stopped (cupsenable " << name << " starts it)";
        if (!listed->accepting) {
          out << "; it is not accepting jobs (cupsaccept " << name << " lets it take them)";
        }
        found = !listed->stopped && listed->accepting;
      }
      out << ".\n";
      break;
    }
    case ChoiceKind::pdf:
      out << "P prints to the PDF file " << shown_text(choice.target) << ": " << choice.why
          << ".\n";
      break;
    case ChoiceKind::path:
      found = exists(choice.target);
      out << "P prints to " << shown_text(choice.target) << ": " << choice.why
          << (found ? "" : "; it is not there") << ".\n";
      break;
  }
  // With nothing to print to and no print service, the way that needs
  // neither.
  if (!found && !survey.reached) {
    out << "Without a printer, LPT1=report.pdf prints each report to a PDF file.\n";
  }
  status = found ? 0 : 1;
  return out.str();
}

}  // namespace talmoren
