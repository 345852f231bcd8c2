/*
 * Holds the all-blank screen that each new grid's cells are copied from.
 */
#include "screen/cell_grid.hpp"

namespace talmoren {

constinit const CellLines blank_lines{};

}  // namespace talmoren
