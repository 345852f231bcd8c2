// The calculation cycle: banner, seven questions, two checks, the figures,
// six result lines and the key menu.
#pragma once

#include "calc/system.hpp"
#include "numbers/numeric.hpp"
#include "numbers/text.hpp"

namespace talmoren {

// The inputs and figures of one cycle, handed to the printed report.
struct TowerCase {
  Single wind_speed = 0;
  Single tower_area = 0;
  Text tower_kind;
  Single antenna_area = 0;
  Single tower_height = 0;
  Single antenna_rise = 0;
  Single guy_distance = 0;
  Single guy_tension = 0;
  Single guy_length = 0;
  Single top_force = 0;
  Single min_down_load = 0;
  Single max_down_load = 0;
  Single tip_over_moment = 0;
};

// floor(x / 0.1 + 0.5) * 0.1 in Extended, stored as a Single.
Single round_tenth(Single x);

// The six result lines (label, figure through round_tenth, unit), each one
// print statement, on the printer when `to_printer` is set. With a runtime,
// each line names its own call site for fault reports.
void write_result_lines(Output& output, const TowerCase& tower, bool to_printer,
                        Runtime* runtime = nullptr);

// Runs cycles until the program ends; ends only by throwing ProgramExit.
[[noreturn]] void run_calculation_cycle(System& system);

// The whole run on a system: the cycles until one of the ends, with an
// allocation failure anywhere reported as "Out of memory". Returns how the
// program ended.
ProgramExit run_program(System& system);

}  // namespace talmoren
