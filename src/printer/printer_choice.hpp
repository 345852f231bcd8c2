// Where P prints, and why: the choice of the printer that LinuxPrinterDevice
// makes at each opening, said in words for `talmoren --printers`.
#pragma once

#include <string>
#include <vector>

namespace talmoren {

// What decides the choice, in the order it is made.
struct PrinterSetting {
  std::string lpt1;             // the environment's LPT1
  std::string lpdest;           // LPDEST
  std::string printer;          // PRINTER ("lp" names none)
  std::string user_default;     // "Default" of the user's lpoptions
  std::string system_default;   // "Default" of the system's lpoptions
  std::string service_default;  // the print service's own default
  bool service_reached = false;
  std::string default_device = "/dev/lp0";
};

enum class ChoiceKind { queue, pdf, path };

struct PrinterChoice {
  ChoiceKind kind = ChoiceKind::path;
  std::string target;  // the queue's name or the path
  std::string why;     // "LPT1 names it", "the print service's default", ...
};

// True for a path that names a PDF file ("report.pdf", any case of ".pdf").
bool is_pdf_path(const std::string& path);

// `lpt1_is_file`: a bare name in LPT1 names an existing file of the
// working folder (it is printed to as a file, not a queue).
PrinterChoice choose_printer(const PrinterSetting& setting, bool lpt1_is_file = false);

// The destination of a "Default NAME[/INSTANCE]" line of lpoptions text
// (the last one counts), "" when there is none.
std::string lpoptions_default(const std::string& text);

}  // namespace talmoren
