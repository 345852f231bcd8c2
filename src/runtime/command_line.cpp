/*
 * Turns the arguments after the program name into a CommandLine that tells the caller whether to
 * run the calculator or what to write and which status to end with. Nothing is written here: the
 * texts travel back in out and err. The first argument picks the answer, and a second one after a
 * known option turns that answer into a refusal.
 */
#include "runtime/command_line.hpp"

#include "numbers/shown_text.hpp"
#include "runtime/version.hpp"

namespace talmoren {

namespace {

CommandLine refuse(const std::string& argument) {
  CommandLine line;
  line.run = false;
  line.status = exit_usage;
  line.err = "talmoren: unknown argument '" + shown_text(argument) + "'; try 'talmoren --help'\n";
  return line;
}

}  // namespace

std::string version_text() {
  return std::string("talmoren ") + program_version + "\n";
}

// A raw string, so the \n in the printf example reaches the user as a backslash and an n. The text
// is fixed: an option added to read_command_line must be added here by hand.
std::string usage_text() {
  return R"(Usage: talmoren
       talmoren --help | -h
       talmoren --version | -V
       talmoren --printers

talmoren asks seven questions about a radio antenna tower held by guy wires
(wind speed, tower and antenna areas, heights, guy anchor distance), shows
the wind load's six guying figures on an 80x25 text screen and, on P, prints
a one-page report.

Keys while an answer is typed:
  Enter             accept the answer      Esc        erase the answer
  Backspace, Del    delete left, under     Ctrl-End   erase to the end
  Left, Right       move (Right at the end types a blank)
  Home, End         to the start, the end  Tab        blanks to a multiple of 8
  Ctrl-Left, -Right word left, right       Ins        insert mode on or off
  Ctrl-T            key line on line 25    Ctrl-C     end with *Break*
At the results: P prints, X ends, any other key starts a new cycle.

Batch use: with standard input and output redirected it reads one answer a
line, then the menu key (on a line of its own or not), and writes the
screen's text with CR LF line ends:
  printf '80\n4\nN\n6\n50\n5\n40\nx' | talmoren | cat

--printers lists the print service's destinations and says where P prints
and why; its status is 1 when P would find nothing to print to.

Environment:
  LPT1         where P prints (the old name of the first printer port): a
               print queue's name (lpstat -p -d lists them), a device's or a
               file's path, or a path ending in .pdf for a PDF file; unset,
               the print service's default (lpoptions -d NAME sets yours),
               else /dev/lp0
  CUPS_SERVER  the print service; LPDEST, PRINTER its default destination
  NO87         a value other than blanks is written once at start

Exit status: 0 after X or the end of the input at a menu, 1 after a fault
report or a failed standard output, 2 for a wrong command line, 130 after a
break (Ctrl-C), 141 when the reader of standard output has gone, 128+n when
signal n ends it.
)";
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  // The default CommandLine has run set, so no arguments means the calculator starts.
  if (arguments.empty()) return {};
  const std::string& first = arguments.front();
  CommandLine line;
  line.run = false;
  if (first == "--help" || first == "-h") {
    line.out = usage_text();
  } else if (first == "--version" || first == "-V") {
    line.out = version_text();
  } else if (first == "--printers") {
    // Only the flag is set; out stays empty, as the caller writes the report.
    line.list_printers = true;
  } else {
    return refuse(first);
  }
  // Tested after the first argument is known: "--help x" names x, and the help text already in
  // line is dropped with it, while "--bad --help" has been refused above for --bad.
  if (arguments.size() > 1) return refuse(arguments[1]);
  return line;
}

}  // namespace talmoren
