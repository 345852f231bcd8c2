// The command line: the plain command runs the calculator; --help and
// --version answer on standard output; anything else is refused. It is read
// before the terminal is taken and before any other output.
#pragma once

#include <string>
#include <vector>

#include "runtime/exit_status.hpp"

namespace talmoren {

struct CommandLine {
  bool run = true;             // start the calculator
  bool list_printers = false;  // write the --printers report (and its status)
  int status = 0;              // the exit status when not run
  std::string out;             // for standard output when not run
  std::string err;             // for standard error when not run
};

// The arguments after the program name.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// "talmoren X.Y.Z" and a line end.
std::string version_text();

// The --help text.
std::string usage_text();

}  // namespace talmoren
