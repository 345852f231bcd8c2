// Internals of the reading of typed numbers, open to the tests.
#pragma once

#include "numbers/numeric.hpp"

namespace talmoren::scan_detail {

// The Extended nearest to 10^k, for the factors of the decimal scale:
// k = ±1..±7, ±8..±56 in steps of 8, ±64..±320 in steps of 64. Any other k
// returns 0.
Extended power_of_ten_factor(int k);

}  // namespace talmoren::scan_detail
