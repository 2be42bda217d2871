/*
 * Predicts the output and exit status of a whole run by replaying the loop over modelled reads.
 * With arguments there is one pass, for args[0], whose value is echoed, and the input is ignored.
 * Without them, passes follow one another until the input ends, with status 0, or a number outside
 * 4 to 50 ends the run with status 1.
 */
#include "support/loop_model.h"

#include <map>
#include <sstream>

#include "report.h"
#include "search.h"
#include "support/expected_text.h"
#include "support/number_model.h"

namespace {

// Searches each size once; std::map keeps its elements in place, so a returned reference survives
// later insertions.
const std::string& report_for(int n) {
  static std::map<int, std::string> reports;
  auto found = reports.find(n);
  if (found == reports.end()) {
    const SolveResult result = solve_queens(n);
    std::ostringstream out;
    print_solution_report(n, result, out);
    found = reports.emplace(n, out.str()).first;
  }
  return found->second;
}

// Adds the end of a pass for n to the run; true when the run goes on.
bool pass_for(int n, ExpectedRun& run) {
  if (n < 4 || n > 50) {
    run.output += n < 4 ? too_small(std::to_string(n)) : too_big(std::to_string(n));
    run.status = 1;
    return false;
  }
  run.output += explanation_lines() + report_for(n);
  return true;
}

}  // namespace

ExpectedRun expected_run(const std::vector<std::string>& args, const std::string& input) {
  ExpectedRun run;
  if (!args.empty()) {
    const int n = model_argument(args[0]);
    run.output = banner_and_prompt() + std::to_string(n) + "\n";
    pass_for(n, run);
    return run;
  }
  std::size_t from = 0;
  for (;;) {
    run.output += banner_and_prompt();
    const ModelRead read = model_read(input, from);
    if (read.ended) {
      run.output += "\n";
      return run;
    }
    from = read.next;
    if (!pass_for(read.value, run)) return run;
  }
}
