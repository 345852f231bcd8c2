#include "calc/report.hpp"
