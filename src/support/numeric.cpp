#include "support/numeric.hpp"
