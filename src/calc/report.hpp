// The printed report: a 66-line page on the printer, then the after-report
// menu on the screen.
#pragma once

#include "calc/cycle.hpp"

namespace talmoren {

// Returns to start a new cycle, or ends the program (X).
void print_report(System& system, const TowerCase& tower);

}  // namespace talmoren
