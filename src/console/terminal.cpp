#include "console/terminal.hpp"
