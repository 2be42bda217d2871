// The report both executables write, from the columns and the moves alone: a move count beyond
// 64 bits is written in full. (The report's lines themselves are tested through the program's
// own report, which writes with the same function.)
#include "solution_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(SolutionReport, WritesAnyMoveCountInFull) {
  const Columns columns = {1, 3, 0, 2};
  std::ostringstream out;
  // Beyond what 64 bits hold: 2^64 * 10 + 30.
  write_solution_report(out, 4, std::span(columns).first(4), (WideCount{1} << 64) * 10 + 30);
  EXPECT_EQ(out.str().substr(0, 103),
            "4-Queens problem solution: \n"
            "(1,2); (2,4); (3,1); (4,3); \n"
            "\n"
            "The number of moves is 184467440737095516190\n");
}

}  // namespace
