/*
 * Runs the calculator as an endless loop of cycles: clear the screen, ask the questions, form the
 * figures, show the result lines, wait for a menu key. Answers and results travel in a TowerCase,
 * which the printed report also reads, while intermediate figures stay in Quantities; both are
 * made anew on each pass. Call sites are stored in the runtime ahead of the work they name, so a
 * Fault caught in the loop is reported against the latest one set. Only an exception leaves the
 * loop, and run_program turns a ProgramExit into its return value.
 */
#include "calc/cycle.hpp"

#include <array>
#include <new>
#include <string_view>

#include "calc/report.hpp"

namespace talmoren {

namespace {

using namespace arith;

// The credit banner at the top of every cycle.
constexpr std::string_view banner =
    "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN";

// Dots pad the prompts to one width, so the > marks line up on the screen; Keyboard adds "? "
// after each.
constexpr std::string_view prompt_wind_speed = "WIND SPEED (MPH).........................>";
constexpr std::string_view prompt_tower_area = "PROJECTED AREA OF TOWER (SQ. FT.)........>";
constexpr std::string_view prompt_tubular = "IS THE TOWER TUBULAR ? (Y/N).............>";
constexpr std::string_view prompt_antenna_area = "AREA OF ANTENNA (SQ. FT.)................>";
constexpr std::string_view prompt_tower_height = "HEIGHT OF TOWER (FT.)....................>";
constexpr std::string_view prompt_antenna_rise = "HT. OF ANTENNA ABV. TOP OF TOWER (FT.)...>";
constexpr std::string_view prompt_guy_distance = "GUY POINT TO BASE OF TOWER (FT.).........>";
constexpr std::string_view key_menu = "HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO ";

// The offsets that fault reports name, one per statement that can fault.
namespace site {
constexpr std::uint16_t wind_speed = 0x0052;
constexpr std::uint16_t wind_pressure = 0x0071;
constexpr std::uint16_t tower_area = 0x0089;
constexpr std::uint16_t tower_force = 0x00A4;
constexpr std::uint16_t tubular = 0x00BC;
constexpr std::uint16_t tubular_force = 0x00F3;
constexpr std::uint16_t antenna_area = 0x011B;
constexpr std::uint16_t antenna_force = 0x0136;
constexpr std::uint16_t tower_height = 0x014E;
constexpr std::uint16_t tower_moment = 0x0171;
constexpr std::uint16_t antenna_moment = 0x018C;
constexpr std::uint16_t antenna_rise = 0x01A4;
constexpr std::uint16_t rise_moment = 0x01D1;
constexpr std::uint16_t total_moment = 0x01EC;
constexpr std::uint16_t guy_distance = 0x0204;
constexpr std::uint16_t guy_angle = 0x0245;
constexpr std::uint16_t top_force = 0x0262;
constexpr std::uint16_t guy_tension = 0x028D;
constexpr std::uint16_t split_force = 0x02B6;
constexpr std::uint16_t tip_over_moment = 0x02DB;
constexpr std::uint16_t min_down_load = 0x0306;
constexpr std::uint16_t max_down_load = 0x0335;
constexpr std::uint16_t guy_length = 0x0361;
constexpr std::uint16_t result_line = 0x0390;          // + 0x1C per line
constexpr std::uint16_t printed_result_line = 0x0C40;  // + 0x1C per line
}  // namespace site

// The figure is a pointer to member, so one table can read any TowerCase and serve both the screen
// and the printer.
struct ResultLine {
  std::string_view label;
  Single TowerCase::*figure;
  std::string_view unit;
};

// Row order is the output order, and it also decides which call site a line reports, because the
// offset grows with each row.
constexpr std::array<ResultLine, 6> result_lines{{
    {"MAX. TENSION  IN   GUY WIRE -------", &TowerCase::guy_tension, "LBS."},
    {"REQUIRED LENGTH OF GUY WIRE -------", &TowerCase::guy_length, "FT."},
    {"HORIZ. FORCE AT TOP OF TOWER ------", &TowerCase::top_force, "LBS."},
    {"MIN. ADDED DOWN LOAD ON TOWER -----", &TowerCase::min_down_load, "LBS."},
    {"MAX. ADDED DOWN LOAD ON TOWER -----", &TowerCase::max_down_load, "LBS."},
    {"TIP OVER MOMENT W/O GUYS ----------", &TowerCase::tip_over_moment, "FT. LBS."},
}};

// The figures of one cycle, all Singles; every assignment goes through
// to_single and every operation is one checked step.
struct Quantities {
  Single pi = 0, deg_to_rad = 0, rad_to_deg = 0;
  Single wind_pressure = 0, tower_force = 0, antenna_force = 0;
  Single tower_moment = 0, antenna_moment = 0, total_moment = 0;
  Single guy_angle = 0, split_force = 0;
  Text tubular_answer;
};

// The questions from the wind speed to the antenna's rise, each figure formed
// as soon as its answer is in, up to the total moment.
void ask_loads(System& s, TowerCase& t, Quantities& q) {
  Keyboard& kb = s.keyboard;
  Runtime& rt = s.runtime;

  // compute_guying needs both factors, so they are set before any question: about 0.0174533 and
  // 57.2956.
  q.pi = 3.1416F;
  q.deg_to_rad = to_single(div(q.pi, 180.0F));
  q.rad_to_deg = to_single(div(180.0F, q.pi));

  rt.set_call_site(site::wind_speed);
  t.wind_speed = kb.input_number(Text(prompt_wind_speed));
  rt.set_call_site(site::wind_pressure);
  // A speed of 50 gives 0.004 * 50 * 50 = 10, which with a tower area of 20 makes a tower force of
  // 200.
  q.wind_pressure = to_single(mul(mul(0.004F, t.wind_speed), t.wind_speed));

  rt.set_call_site(site::tower_area);
  t.tower_area = kb.input_number(Text(prompt_tower_area));
  rt.set_call_site(site::tower_force);
  q.tower_force = to_single(mul(q.wind_pressure, t.tower_area));

  rt.set_call_site(site::tubular);
  q.tubular_answer = kb.input_text(Text(prompt_tubular));
  // Only a lone Y or y cuts the force, here from 200 to 132. Any other accepted answer, YES
  // included, counts as non-tubular and is not asked again.
  if (text_equals(q.tubular_answer, "Y") || text_equals(q.tubular_answer, "y")) {
    rt.set_call_site(site::tubular_force);
    q.tower_force = to_single(mul(q.tower_force, 0.66F));
    t.tower_kind = "TUBULAR";
  } else {
    t.tower_kind = "NON-TUBULAR";
  }

  rt.set_call_site(site::antenna_area);
  t.antenna_area = kb.input_number(Text(prompt_antenna_area));
  rt.set_call_site(site::antenna_force);
  q.antenna_force = to_single(mul(q.wind_pressure, t.antenna_area));

  rt.set_call_site(site::tower_height);
  t.tower_height = kb.input_number(Text(prompt_tower_height));
  rt.set_call_site(site::tower_moment);
  // The tower force acts at half the height: 132 * 100 * 0.5 = 6600 for a height of 100.
  q.tower_moment = to_single(mul(mul(q.tower_force, t.tower_height), 0.5F));
  rt.set_call_site(site::antenna_moment);
  q.antenna_moment = to_single(mul(q.antenna_force, t.tower_height));

  rt.set_call_site(site::antenna_rise);
  t.antenna_rise = kb.input_number(Text(prompt_antenna_rise));
  // A rise above zero replaces the antenna moment instead of adding to it: with an antenna force
  // of 100 and a rise of 5, 10000 becomes (100 + 5) * 100 = 10500. A zero or negative rise leaves
  // the antenna force acting at the tower top.
  if (greater(t.antenna_rise, 0.0F)) {
    rt.set_call_site(site::rise_moment);
    q.antenna_moment = to_single(mul(add(t.tower_height, t.antenna_rise), q.antenna_force));
  }
  rt.set_call_site(site::total_moment);
  q.total_moment = to_single(add(q.tower_moment, q.antenna_moment));
}

// The six guying figures, from the answers and the total moment.
void compute_guying(Runtime& rt, TowerCase& t, Quantities& q) {
  // Needs the total moment and the degree factors from ask_loads, and a guy distance above zero.
  // The order matters: the angle and top force feed the later figures, and split_force must be
  // ready before max_down_load.
  rt.set_call_site(site::guy_angle);
  // Angle of the guy wire above the ground in degrees; equal height and distance give about 45.
  q.guy_angle = to_single(mul(atan(div(t.tower_height, t.guy_distance)), q.rad_to_deg));
  rt.set_call_site(site::top_force);
  t.top_force = to_single(div(q.total_moment, t.tower_height));
  rt.set_call_site(site::guy_tension);
  // 90 minus the guy angle is the angle between wire and tower. A total moment of 17100 at height
  // 100 gives a top force of 171, and at 45 degrees a tension of about 241.8.
  t.guy_tension = to_single(div(t.top_force, sin(mul(sub(90.0F, q.guy_angle), q.deg_to_rad))));
  rt.set_call_site(site::split_force);
  // The cosine of 60 degrees is one half, so the factor is close to 1 and split_force nearly
  // equals top_force. The maximum down load therefore comes out at about twice the minimum, 342
  // against 171 at 45 degrees.
  q.split_force = to_single(mul(div(0.5F, cos(mul(60.0F, q.deg_to_rad))), t.top_force));
  rt.set_call_site(site::tip_over_moment);
  // Rounds to the nearest whole number with halves going up, so 17100.5 becomes 17101. It has the
  // form of round_tenth with a step of 1.
  t.tip_over_moment = to_single(mul(floor(add(div(q.total_moment, 1.0F), 0.5F)), 1.0F));
  rt.set_call_site(site::min_down_load);
  t.min_down_load = to_single(div(t.top_force, tan(mul(sub(90.0F, q.guy_angle), q.deg_to_rad))));
  rt.set_call_site(site::max_down_load);
  t.max_down_load =
      to_single(mul(div(q.split_force, tan(mul(sub(90.0F, q.guy_angle), q.deg_to_rad))), 2.0F));
  rt.set_call_site(site::guy_length);
  t.guy_length = to_single(sqrt(add(pow(t.tower_height, 2.0F), pow(t.guy_distance, 2.0F))));
}

// One cycle up to the key menu. Returns false when the answer check sends
// the user back to a new cycle.
bool ask_and_compute(System& s, TowerCase& t, Quantities& q) {
  Output& out = s.output;
  Runtime& rt = s.runtime;

  s.screen.clear_screen();
  out.write_text(Text(banner));
  out.end_line();
  out.end_line();

  ask_loads(s, t, q);
  rt.set_call_site(site::guy_distance);
  t.guy_distance = s.keyboard.input_number(Text(prompt_guy_distance));

  // Tested only once all the questions are answered, but before compute_guying divides by the
  // distance. A height of -5 or a distance of 0 abandons the cycle with no figures shown.
  const bool negative_height = less(t.tower_height, 0.0F);
  const bool no_distance = less_equal(t.guy_distance, 0.0F);
  if (negative_height || no_distance) return false;

  compute_guying(rt, t, q);

  out.end_line();
  out.end_line();
  write_result_lines(out, t, false, &rt);
  out.end_line();
  out.write_text(Text(key_menu));
  out.end_line();
  return true;
}

}  // namespace

Single round_tenth(Single x) {
  // 141.42 becomes 1414.2, then 1414 after adding a half and taking the floor, and ends as 141.4.
  // The floor works downwards for negatives too, so -0.26 gives -0.3.
  return to_single(mul(floor(add(div(x, 0.1F), 0.5F)), 0.1F));
}

void write_result_lines(Output& output, const TowerCase& tower, bool to_printer, Runtime* runtime) {
  std::uint16_t offset = to_printer ? site::printed_result_line : site::result_line;
  for (const ResultLine& line : result_lines) {
    // Without a runtime the call site set earlier stays in force.
    if (runtime != nullptr) runtime->set_call_site(offset);
    offset = static_cast<std::uint16_t>(offset + 0x1C);
    if (to_printer) output.select_printer();
    output.write_text(Text(line.label));
    output.write_number(round_tenth(tower.*line.figure));
    output.write_text(Text(line.unit));
    output.end_line();
  }
}

void run_calculation_cycle(System& system) {
  for (;;) {
    try {
      // Nothing is remembered from one cycle to the next.
      TowerCase tower;
      Quantities quantities;
      if (!ask_and_compute(system, tower, quantities)) {
        // The answer check failed: every value is discarded, the printer
        // closed, and the next cycle clears the screen.
        system.printer.close();
        continue;
      }
      // Upper case lets p and x work as well. An extended key arrives as two characters, matches
      // neither letter and so starts a new cycle, as does any other key.
      const Text key = upper_case(system.keyboard.wait_menu_key());
      if (text_equals(key, "P")) {
        print_report(system, tower);
      } else if (text_equals(key, "X")) {
        system.screen.clear_screen();
        system.runtime.end_program();
      }
    } catch (const Fault& fault) {
      // Faults from the questions, the arithmetic or the report all end the program here;
      // fatal_error does not return, so no further cycle starts.
      system.runtime.fatal_error(fault.error_number);
    } catch (const std::bad_alloc&) {
      system.runtime.fatal_error(err::out_of_memory);
    }
  }
}

ProgramExit run_program(System& system) {
  try {
    try {
      run_calculation_cycle(system);
    } catch (const std::bad_alloc&) {
      // Catches an allocation failure that escapes the cycle's own handlers, for example one
      // raised while they report an earlier fault. The ProgramExit thrown from here reaches the
      // outer try.
      system.runtime.fatal_error(err::out_of_memory);
    }
  } catch (const ProgramExit& end) {
    return end;
  }
}

}  // namespace talmoren
