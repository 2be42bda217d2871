#pragma once

#include <cstdint>
#include <string>

#include "work_estimate.h"

// What queens-cluster --estimate found, for its lines.
struct EstimateFindings {
  WorkEstimate estimate;
  std::uint64_t seed = 0;
  double seconds = 0;  // the estimate took
  double rate = 0;     // moves a second, measured by a count of a few seconds
  int ranks = 1;       // that count's
  int threads = 1;     // in all, over its ranks
};

// A count on other processors than those measured: ranks of threads each, as fast a thread as
// those measured.
struct WhatIf {
  int ranks = 1;
  int threads = 1;
};

// The estimate's lines on standard output, plain words and numbers a script can read:
//   visits 3.409e13 se 1.5e11 low 3.380e13 high 3.439e13
//   moves 1.603e15 se 7.1e12 low 1.589e15 high 1.617e15
//   probes 4000000 seed 12345 seconds 2.41
//   rate 1.4e10 moves/s ranks 1 threads 5
//   time 1.3 days
// the row visits up to and including the first solution and the moves they make, each with its
// standard error and its 95 % interval; the probes made, the seed and the seconds taken; the
// rate measured and on how many ranks and threads (in all); the time the count would take at that
// rate; then, for what_if, its rate and time. Numbers that were estimated have four significant
// digits (the standard error two); those counted outright (the standard error 0) are whole.
std::string estimate_lines(const EstimateFindings& findings, const WhatIf* what_if);

// A time as a person reads it, its unit one of s, min, h, days and years: "45 s", "17 min",
// "1.3 days", two significant digits or whole.
std::string duration_text(double seconds);
