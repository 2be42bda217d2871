/*
 * Turns the combined findings into the lines printed for the user. estimate_lines decides once
 * whether the numbers are exact, from a standard error of 0, then has the lines for visits, moves,
 * probes, rate and time built in turn; a WhatIf adds a second rate and time, the measured rate
 * scaled by the number of threads.
 */
#include "estimate_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// "%.*e" without the exponent's plus sign and leading zeros: 3.409e13, 2.5e-3.
std::string scientific(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  std::string result(text);
  const std::size_t e = result.find('e');
  if (e == std::string::npos) return result;  // inf or nan, which no estimate gives
  std::string exponent = result.substr(e + 1);
  // For 3.409e13 the library writes 3.409e+13: the sign is stripped and only a minus is put back.
  const bool negative = exponent.front() == '-';
  exponent.erase(0, exponent.find_first_not_of("+-"));
  // An exponent of 00 has no other digit to stop at, so the last zero is kept: 1.0e+00 becomes
  // 1.0e0.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return result.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

std::string whole(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string estimate_line(std::string_view name, double value, double error, const Interval& within,
                          bool exact) {
  const auto number = [exact](double x) { return exact ? whole(x) : scientific(x, 4); };
  return std::string(name) + " " + number(value) + " se " + (exact ? "0" : scientific(error, 2)) +
         " low " + number(within.low) + " high " + number(within.high) + "\n";
}

std::string rate_and_time(double rate, int ranks, int threads, double moves) {
  std::string text = "rate " + scientific(rate, 2) + " moves/s ranks " + std::to_string(ranks) +
                     " threads " + std::to_string(threads) + "\n";
  return text + "time " + (rate > 0 ? duration_text(moves / rate) : "unknown") + "\n";
}

}  // namespace

std::string duration_text(double seconds) {
  struct Unit {
    const char* name;
    double seconds;
    double up_to;  // in this unit, beyond which the next is used
  };
  constexpr Unit kUnits[] = {{"s", 1, 120},
                             {"min", 60, 120},
                             {"h", 3600, 48},
                             {"days", 86400, 730},
                             {"years", 31557600, 0}};
  std::size_t unit = 0;
  // 7200 seconds reach 120 min and so move on to 2.0 h, while 100 seconds stay 100 s. The last
  // unit's limit is never read, as the loop stops there.
  while (unit + 1 < std::size(kUnits) && seconds / kUnits[unit].seconds >= kUnits[unit].up_to) {
    ++unit;
  }
  const double value = seconds / kUnits[unit].seconds;
  char text[64];
  // From 9.95 on, one decimal would round to 10.0, so the whole form gives 10.
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit].name);
  return text;
}

std::string estimate_lines(const EstimateFindings& findings, const WhatIf* what_if) {
  const WorkEstimate& estimate = findings.estimate;
  const bool exact = estimate.standard_error == 0;
  std::string text =
      estimate_line("visits", estimate.visits, estimate.standard_error, estimate.visits_95, exact) +
      estimate_line("moves", estimate.moves, estimate.moves_standard_error, estimate.moves_95,
                    exact);
  char probes[128];
  std::snprintf(probes, sizeof probes, "probes %lld seed %llu seconds %.2f\n",
                static_cast<long long>(estimate.probes),
                static_cast<unsigned long long>(findings.seed), findings.seconds);
  text += probes;
  text += rate_and_time(findings.rate, findings.ranks, findings.threads, estimate.moves);
  if (what_if != nullptr) {
    // 1.4e10 moves a second on 5 threads is 2.8e9 each; 2 ranks of 4 threads then make 2.24e10,
    // printed as 2.2e10.
    const double per_thread = findings.rate / std::max(findings.threads, 1);
    const double rate = per_thread * what_if->ranks * what_if->threads;
    text += rate_and_time(rate, what_if->ranks, what_if->ranks * what_if->threads, estimate.moves);
  }
  return text;
}
