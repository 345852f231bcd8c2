/*
 * Compares the screen model with a stored copy of the console's cells and turns the differences
 * into runs, at most one a line. Building a run also updates the copy, so a run that is returned
 * but not written is not offered again until forget(). run_text() turns a run into text and takes
 * its colours from attribute_sequence().
 */
#include "windows/console/console_frame.hpp"

#include "screen/cp437.hpp"

namespace talmoren::windows {

std::vector<CellRun> ConsoleFrame::changes(CellGrid& model) {
  std::vector<CellRun> runs;
  // A scroll moves lines without marking them: every line of the scroll
  // area is looked at then.
  const bool scrolled = model.scrolls() > 0;
  for (int line = 1; line <= screen_lines; ++line) {
    const bool look =
        all_ || model.changed_first(line) != 0 || (scrolled && line <= scroll_last_line);
    if (!look) continue;
    const CellGrid::Line& want = model.line(line);
    CellGrid::Line& have = shown_[static_cast<std::size_t>(line - 1)];
    // Columns count from 1, so 0 means no difference yet. Differences at columns 5 and 9 alone
    // give one run of five cells, the equal ones between included.
    int first = 0;
    int last = 0;
    for (int c = 1; c <= screen_columns; ++c) {
      if (want[static_cast<std::size_t>(c - 1)] == have[static_cast<std::size_t>(c - 1)]) continue;
      if (first == 0) first = c;
      last = c;
    }
    if (first == 0) continue;
    CellRun run{line, first, {}, {}};
    for (int c = first; c <= last; ++c) {
      const Cell& cell = want[static_cast<std::size_t>(c - 1)];
      run.glyphs.push_back(static_cast<char16_t>(cp437_glyph(cell.ch)));
      run.attributes.push_back(cell.attribute);
      have[static_cast<std::size_t>(c - 1)] = cell;
    }
    runs.push_back(std::move(run));
  }
  model.clear_changes();
  all_ = false;
  return runs;
}

void ConsoleFrame::forget() {
  // With the copy blank, a blank model line gives no run, so this holds only if the console really
  // is blank.
  for (CellGrid::Line& line : shown_) line.fill(blank_cell);
  all_ = true;
}

std::u16string attribute_sequence(std::uint8_t attribute) {
  if (attribute == normal_attribute) return u"\x1b[0m";
  // The PC's colour numbers (blue 1, green 2, red 4) in the order of the
  // control sequences' (red 1, green 2, blue 4).
  static constexpr int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  std::string s = "\x1b[0;";
  // 0x1E, for example, has foreground 14 and background 1: 90 + 3 and 40 + 4 give "0;93;44".
  s += std::to_string((fg & 8 ? 90 : 30) + ansi[fg & 7]);
  s += ';';
  s += std::to_string(40 + ansi[bg]);
  if (attribute & 0x80) s += ";5";  // blink
  s += 'm';
  return std::u16string(s.begin(), s.end());
}

std::u16string run_text(const CellRun& run) {
  std::u16string text;
  // No attribute byte equals -1, so the first cell always sets its colours.
  int current = -1;
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    if (run.attributes[i] != current) {
      current = run.attributes[i];
      text += attribute_sequence(run.attributes[i]);
    }
    text.push_back(run.glyphs[i]);
  }
  if (current != normal_attribute && current != -1) text += attribute_sequence(normal_attribute);
  return text;
}

}  // namespace talmoren::windows
