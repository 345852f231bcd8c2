#include "calc/cycle.hpp"
