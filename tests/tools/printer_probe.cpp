// Drives the Linux printer device on its own, for the end-to-end tests of the
// print service: sends standard input to the printer LPT1 names, one byte at
// a time, then either ends the page and closes ("end"), closes in the
// middle of the page ("cut"), as a program that ends mid-page does, or sends
// itself SIGTERM in the middle of the page and then closes ("signal"). A
// failure is written to standard error and ends with status 1.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "numbers/numeric.hpp"
#include "posix/printer/linux_printer.hpp"

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  if (how != "end" && how != "cut" && how != "signal") {
    std::fputs("usage: printer_probe end|cut|signal < bytes\n", stderr);
    return 2;
  }
  talmoren::LinuxPrinterDevice device;
  try {
    device.open();
    unsigned char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1) device.write_byte(byte);
    if (how == "end") device.end_page();
    if (how == "signal") std::raise(SIGTERM);
  } catch (const talmoren::Fault& f) {
    std::fprintf(stderr, "fault %d: %s\n", f.error_number, device.failure().c_str());
    return 1;
  }
  device.close();
  return 0;
}
