// The echo of a typed answer on a terminal whose standard output goes
// elsewhere (`talmoren | tee log`): the dialogue's text reaches the terminal
// through the pipe, so the program draws only the answer being typed and its
// editing, at the terminal's cursor with relative moves, never an absolute
// position, the alternate screen or an erase of what the pipe wrote.
//
// An answer's echo is anchored where the cursor mark is first shown after
// the dialogue's text was sent: the terminal's cursor stands after the
// prompt there, as the grid's cursor does. Before the next text is sent the
// echo is erased again from that anchor, so the answer that the text holds
// is shown once, at its place, whatever the terminal's width.
#pragma once

#include <optional>
#include <string>

#include "posix/terminal/charset.hpp"
#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class LineEcho {
 public:
  // Each glyph as its bytes in `glyphs` (which must outlive the use)
  // instead of UTF-8; nullptr for UTF-8.
  void set_glyphs(const GlyphBytes* glyphs) { glyphs_ = glyphs; }

  // Appends what brings the echo in line with `model` and puts the
  // terminal's cursor at the grid's cursor; the first frame with the mark
  // shown after release() anchors the echo and sends nothing. Clears the
  // model's change record.
  void frame(CellGrid& model, int cursor_line, int cursor_column, CursorShape shape,
             std::string& out);
  // Before the dialogue's text is sent: the echo erased and the terminal's
  // cursor at the anchor, where the text goes on; the next frame with the
  // mark shown anchors again.
  void release(std::string& out);
  bool anchored() const { return anchored_; }

 private:
  void move_to(int line, int column, std::string& out);
  void put(int line, int column, const Cell& cell, std::string& out);

  const GlyphBytes* glyphs_ = nullptr;
  bool anchored_ = false;
  int anchor_line_ = 0;
  int anchor_column_ = 0;
  // Where the terminal's cursor stands, in grid positions; column 0 when
  // only its line is known (after a glyph in column 80, whose wrap differs
  // between terminals and widths).
  int term_line_ = 0;
  int term_column_ = 0;
  // The grid as the echo last showed it, from the anchor on (made at the
  // first anchor: most runs never need it).
  std::optional<CellGrid> shown_;
  // The lowest line the echo has reached, for the erase.
  int lowest_line_ = 0;
};

}  // namespace talmoren
