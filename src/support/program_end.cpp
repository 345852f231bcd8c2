#include "support/program_end.hpp"
