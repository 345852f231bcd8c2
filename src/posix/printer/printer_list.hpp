// `talmoren --printers`: the destinations the print service knows, and
// where P prints and why.
#pragma once

#include <string>

namespace talmoren {

// The report for standard output; `status` is 0, or 1 when P would find
// nothing to print to (no such queue, no service for a queue, no device).
std::string printers_report(int& status);

}  // namespace talmoren
