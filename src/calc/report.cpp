#include "calc/report.hpp"

#include <cstdint>
#include <string_view>

namespace talmoren {

namespace {

using namespace arith;

// Our own line of thanks on line 51 of the page.
constexpr std::string_view credit_line = "THANKS TO THE AUTHORS OF TALMOREN";
constexpr std::string_view after_report_menu = "HIT 'X' TO EXIT or ANY KEY TO REDO ";

// The offsets that fault reports name, one per printer statement of the page.
namespace site {
constexpr std::uint16_t line_1 = 0x0A10;
constexpr std::uint16_t line_2 = 0x0A1C;
constexpr std::uint16_t line_3 = 0x0A28;
constexpr std::uint16_t line_4 = 0x0A6A;
constexpr std::uint16_t line_5 = 0x0AB8;
constexpr std::uint16_t line_6 = 0x0AF9;
constexpr std::uint16_t line_7 = 0x0B0E;
constexpr std::uint16_t line_8 = 0x0B1A;
constexpr std::uint16_t gap_after_results = 0x0B4F;
constexpr std::uint16_t credit = 0x0B7D;
constexpr std::uint16_t gap_after_credit = 0x0B92;
constexpr std::uint16_t menu = 0x0BC7;
}  // namespace site

void empty_printer_line(System& system, std::uint16_t offset) {
  system.runtime.set_call_site(offset);
  system.output.select_printer();
  system.output.end_line();
}

// `count` empty printer lines, counted with a Single from 1 to count in
// steps of 1.
void empty_printer_lines(System& system, std::uint16_t offset, Single count) {
  for (Single i = 1.0F; less_equal(i, count); i = to_single(add(i, 1.0F))) {
    empty_printer_line(system, offset);
  }
}

}  // namespace

void print_report(System& system, const TowerCase& tower) {
  Output& out = system.output;
  Runtime& rt = system.runtime;

  empty_printer_line(system, site::line_1);
  empty_printer_line(system, site::line_2);

  rt.set_call_site(site::line_3);
  out.select_printer();
  out.write_text("WITH THE GIVEN WIND SPEED OF");
  out.write_number(tower.wind_speed);
  out.write_text("MPH, AND AN ANTENNA AREA OF");
  out.write_number(tower.antenna_area);
  out.write_text("S.F.,");
  out.end_line();

  rt.set_call_site(site::line_4);
  out.select_printer();
  out.write_text("YOUR");
  out.write_number(tower.tower_height);
  out.write_text("FOOT HIGH ");
  out.write_text(tower.tower_kind);
  out.write_text(" TOWER WITH THE ANTENNA");
  out.write_number(tower.antenna_rise);
  out.write_text("FEET ABOVE THE");
  out.write_text("");
  out.end_line();

  rt.set_call_site(site::line_5);
  out.select_printer();
  out.write_text("TOP OF ITS");
  out.write_number(tower.tower_area);
  out.write_text("S.F. PROJECTED AREA, AND GUYS");
  out.write_number(tower.guy_distance);
  out.write_text("FEET FROM THE BASE");
  out.end_line();

  rt.set_call_site(site::line_6);
  out.select_printer();
  out.write_text("HAS THE FOLLOWING CHARACTERISTICS :");
  out.end_line();

  empty_printer_line(system, site::line_7);
  empty_printer_line(system, site::line_8);

  // Lines 9 to 14: the result lines as on the screen, each naming its own
  // call site.
  write_result_lines(out, tower, true, &rt);

  empty_printer_lines(system, site::gap_after_results, 36.0F);

  rt.set_call_site(site::credit);
  out.select_printer();
  out.write_text(Text(credit_line));
  out.end_line();

  empty_printer_lines(system, site::gap_after_credit, 15.0F);
  // Line 66 was the last: a printer that gathers the page may print it now,
  // while the menu waits.
  system.screen.show();
  system.printer.end_page();

  // The after-report menu on the screen.
  rt.set_call_site(site::menu);
  out.end_line();
  out.write_text(Text(after_report_menu));
  out.end_line();
  const Text key = upper_case(system.keyboard.wait_menu_key());
  if (text_equals(key, "X")) {
    system.screen.clear_screen();
    rt.end_program();
  }
}

}  // namespace talmoren
