/*
 * Checks the record of changes that CellGrid keeps beside its cells: the first and last changed
 * column of each line, and a count of scrolls. The first test takes one grid through writes,
 * scrolls and a clear, each step building on the state left before it. The second writes the same
 * text to two grids, by set_run and cell by cell, and expects equal cells and records.
 */
#include "screen/cell_grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "screen/platform.hpp"

namespace talmoren {
namespace {

TEST(CellGrid, ChangeRecordNamesWhatChangedAndMovesWithAScroll) {
  CellGrid grid;
  EXPECT_FALSE(grid.changed());
  grid.set(3, 10, Cell{' ', normal_attribute});  // the same value: no change
  EXPECT_FALSE(grid.changed());
  grid.set(3, 10, Cell{'x', normal_attribute});
  grid.set(3, 4, Cell{'y', normal_attribute});
  EXPECT_EQ(grid.changed_first(3), 4);
  EXPECT_EQ(grid.changed_last(3), 10);
  grid.blank(5, 5, normal_attribute);  // blank already: no change
  // Columns count from 1, so 0 means that the line has no change.
  EXPECT_EQ(grid.changed_first(5), 0);
  grid.scroll_up(1, scroll_last_line, normal_attribute);
  EXPECT_EQ(grid.scrolls(), 1);
  EXPECT_EQ(grid.changed_first(2), 4) << "the changes of line 3 are on line 2 now";
  EXPECT_EQ(grid.changed_last(2), 10);
  EXPECT_EQ(grid.changed_first(3), 0);
  EXPECT_EQ(grid.changed_first(24), 0) << "the new line is blank, as on a copy that scrolled";
  // The call alone marks the cell, even with the returned reference unused.
  grid.at(25, 80);
  EXPECT_EQ(grid.changed_first(25), 80) << "a writable cell counts as changed";
  // Unlike the scroll above, this one leaves the count at 1 and marks the lines from column 1.
  grid.scroll_up(1, screen_lines, normal_attribute);  // the whole screen: every line
  for (int l = 1; l <= screen_lines; ++l) EXPECT_EQ(grid.changed_first(l), 1) << "line " << l;
  EXPECT_EQ(grid.scrolls(), 1);
  grid.clear_changes();
  EXPECT_FALSE(grid.changed());
  EXPECT_EQ(grid.scrolls(), 0);
  EXPECT_EQ(grid.changed_first(2), 0);
}

// A run of cells puts and records what the cells one by one do: only the
// cells that get another value count, and the record spans them.
TEST(CellGrid, RunOfCellsActsAsEachCellInTurn) {
  struct Case {
    const char* what;
    int column;
    std::string_view text;
    std::uint8_t attribute;
  };
  // The cells carry over from row to row; only the change records are cleared. The last row relies
  // on the "abc" put at columns 20 to 22 before the loop, which no other row may overwrite. In the
  // second row the record spans columns 12 to 15, from 'a' to 'c'.
  const Case cases[] = {
      {"blanks over blanks change nothing", 5, "   ", normal_attribute},
      {"changed cells inside blanks", 10, "  ab c  ", normal_attribute},
      {"up to the last column", 75, "xyz12", normal_attribute},
      {"blanks of another attribute", 1, "  ", 0x70},
      {"the same text again changes nothing", 20, "abc", normal_attribute},
  };
  CellGrid runs;
  CellGrid cells;
  runs.set_run(7, 20, "abc", normal_attribute);
  for (int i = 0; i < 3; ++i) cells.set(7, 20 + i, Cell{static_cast<std::uint8_t>("abc"[i])});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs.clear_changes();
    cells.clear_changes();
    runs.set_run(7, c.column, c.text, c.attribute);
    int column = c.column;
    for (const char ch : c.text) {
      cells.set(7, column++, Cell{static_cast<std::uint8_t>(ch), c.attribute});
    }
    EXPECT_EQ(runs.line(7), cells.line(7));
    EXPECT_EQ(runs.changed(), cells.changed());
    EXPECT_EQ(runs.changed_first(7), cells.changed_first(7));
    EXPECT_EQ(runs.changed_last(7), cells.changed_last(7));
  }
}

}  // namespace
}  // namespace talmoren
