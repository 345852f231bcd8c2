/*
 * Drives one CellGrid through writes, a blanking, two scrolls and a reset, and checks the changed
 * columns kept for each line and the scroll count. The steps build on one another, so their order
 * matters.
 */
#include "screen/cell_grid.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(grid.changed_first(5), 0);
  grid.scroll_up(1, scroll_last_line, normal_attribute);
  EXPECT_EQ(grid.scrolls(), 1);
  EXPECT_EQ(grid.changed_first(2), 4) << "the changes of line 3 are on line 2 now";
  EXPECT_EQ(grid.changed_last(2), 10);
  EXPECT_EQ(grid.changed_first(3), 0);
  EXPECT_EQ(grid.changed_first(24), 0) << "the new line is blank, as on a copy that scrolled";
  grid.at(25, 80);
  EXPECT_EQ(grid.changed_first(25), 80) << "a writable cell counts as changed";
  // This scroll is not added to the count, which stays 1; each line is marked from column 1
  // instead.
  grid.scroll_up(1, screen_lines, normal_attribute);  // the whole screen: every line
  for (int l = 1; l <= screen_lines; ++l) EXPECT_EQ(grid.changed_first(l), 1) << "line " << l;
  EXPECT_EQ(grid.scrolls(), 1);
  grid.clear_changes();
  EXPECT_FALSE(grid.changed());
  EXPECT_EQ(grid.scrolls(), 0);
  EXPECT_EQ(grid.changed_first(2), 0);
}

}  // namespace
}  // namespace talmoren
