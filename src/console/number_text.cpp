#include "console/text.hpp"
