/*
 * Looks sheets up in two fixed tables, one from name to size and one from number to name. Every
 * name that a number can give, the fallback included, is also in the size table, so passing it on
 * to paper_named always finds a sheet. Keep that true when adding a number.
 */
#include "pdf/paper.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace talmoren {

namespace {

struct NamedSheet {
  std::string_view name;
  // May exceed the height: ledger is tabloid turned, 1224 by 792.
  double width;
  double height;
};

// libpaper's sizes, in points: the ISO sheets from their millimetres.
constexpr std::array<NamedSheet, 18> sheets{{
    {"a3", 841.889764, 1190.551181},
    {"a4", 595.275591, 841.889764},
    {"a5", 419.527559, 595.275591},
    {"a6", 297.637795, 419.527559},
    {"b4", 708.661417, 1000.629921},
    {"b5", 498.897638, 708.661417},
    {"letter", 612, 792},
    {"note", 612, 792},
    {"legal", 612, 1008},
    {"executive", 522, 756},
    {"halfletter", 396, 612},
    {"statement", 396, 612},
    {"11x17", 792, 1224},
    {"tabloid", 792, 1224},
    {"ledger", 1224, 792},
    {"folio", 612, 936},
    {"quarto", 610, 780},
    {"10x14", 720, 1008},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths let one index serve both views; "a4 " with a trailing blank does not match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PaperSize> paper_named(std::string_view name) {
  for (const NamedSheet& sheet : sheets) {
    if (same_ignoring_case(name, sheet.name)) {
      // The table's spelling is returned, so "A4" gives "a4".
      return PaperSize{std::string(sheet.name), sheet.width, sheet.height};
    }
  }
  return std::nullopt;
}

std::string_view paper_name_of_code(unsigned code) {
  // The numbers of the sheets above; the small forms of Letter and A4 are
  // those sheets.
  constexpr std::array<std::pair<unsigned, std::string_view>, 16> codes{{
      {1, "letter"},
      {2, "letter"},
      {3, "tabloid"},
      {4, "ledger"},
      {5, "legal"},
      {6, "statement"},
      {7, "executive"},
      {8, "a3"},
      {9, "a4"},
      {10, "a4"},
      {11, "a5"},
      {14, "folio"},
      {15, "quarto"},
      {16, "10x14"},
      {17, "11x17"},
      {18, "note"},
  }};
  for (const auto& [number, name] : codes) {
    if (number == code) return name;
  }
  // Numbers in the gaps, such as 12, end here too.
  return "a4";
}

}  // namespace talmoren
