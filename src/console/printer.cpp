#include "console/printer.hpp"
