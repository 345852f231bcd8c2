// Which way a page reaches a printer of the Windows spooler: its bytes
// unchanged to a printer whose driver takes plain text (the generic text
// driver of a text or dot-matrix printer), drawn through the graphics
// interface on every other, whose driver would take the bytes for its own
// page description language.
#pragma once

#include <string_view>

namespace talmoren {

enum class SpoolerPath { raw, drawn };

// `driver`: the name of the printer's driver (UTF-8); `raw_only`: the
// spooler takes only raw data for the printer (its attribute RAW_ONLY).
// A driver takes plain text when its name holds the words "text only", in
// any case and with any separators between and around them ("Generic /
// Text Only", "Generic Text-Only Printer").
SpoolerPath spooler_path(std::string_view driver, bool raw_only);

}  // namespace talmoren
