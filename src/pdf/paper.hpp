// Paper by name, as the user names it in PAPERSIZE (a4, letter, legal, ...),
// and by the number of a sheet that a system's locale gives (1 Letter,
// 9 A4, 5 Legal, ...), for a platform without a paper library.
#pragma once

#include <optional>
#include <string_view>

#include "pdf/pdf_page.hpp"

namespace talmoren {

// The sheet of that name (in any case), in points; none for a name it
// does not know. The sizes are those of libpaper's table.
std::optional<PaperSize> paper_named(std::string_view name);

// The name of the sheet numbered `code` in the system's paper numbers
// (those of a printer's paper settings, DMPAPER_*): "letter" for 1, "a4"
// for 9, ...; "a4" for a number it does not know.
std::string_view paper_name_of_code(unsigned code);

}  // namespace talmoren
