// What the Windows console is told to show the screen model: the runs of
// cells that differ from what it shows, one run a line, each cell as its
// code page 437 glyph in UTF-16 (whatever the console's code page) with its
// attribute; or, on a console that reads control sequences, the run as the
// text that sets the colours and writes the glyphs.
//
// Platform-free: it keeps its own copy of what the console shows and looks
// only at the lines the model's change record names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/cell_grid.hpp"

namespace talmoren::windows {

// One run of changed cells of a line: columns first..first+size-1.
struct CellRun {
  int line = 1;
  int first_column = 1;
  std::u16string glyphs;
  std::vector<std::uint8_t> attributes;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

class ConsoleFrame {
 public:
  // The runs that bring the console from what it shows to the model, and
  // the model's change record cleared. After forget(), every line that is
  // not blank (the console was cleared).
  std::vector<CellRun> changes(CellGrid& model);
  // The console shows blanks only (a new or cleared buffer).
  void forget();

 private:
  std::array<CellGrid::Line, screen_lines> shown_{};
  bool all_ = true;
};

// The control sequence that selects a display attribute: the normal one (7,
// light grey on black) as the console's own default colours, others as
// colours of the PC's palette.
std::u16string attribute_sequence(std::uint8_t attribute);

// A run as text for a console that reads control sequences: the colours
// before the first cell and wherever they change, the glyphs, and the
// default colours again at the end.
std::u16string run_text(const CellRun& run);

}  // namespace talmoren::windows
