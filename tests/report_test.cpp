/*
 * Compares the printed report with exact text for small boards, and by its measurements for a
 * larger one. Each test runs solve_queens first with the same n, because print_solution_report is
 * handed only n and the stream, not a solution.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "search.h"

namespace {

std::string report_for(int n) {
  solve_queens(n);
  std::ostringstream out;
  print_solution_report(n, out);
  return out.str();
}

TEST(Report, FourReadsExactly) {
  // The picture runs from the highest row down: (4,3) is the Q in the third cell of the top row.
  EXPECT_EQ(report_for(4),
            "4-Queens problem solution: \n"
            "(1,2); (2,4); (3,1); (4,3); \n"
            "\n"
            "The number of moves is 30\n"
            "\n"
            "-----------------\n"
            "|   |   | Q |   |\n"
            "-----------------\n"
            "| Q |   |   |   |\n"
            "-----------------\n"
            "|   |   |   | Q |\n"
            "-----------------\n"
            "|   | Q |   |   |\n"
            "-----------------\n"
            "\n");
}

TEST(Report, TwoDigitNumbersStandAtTheirNaturalWidth) {
  const std::string report = report_for(10);
  // With position 0, rfind can match only at the start, so this is a prefix test.
  EXPECT_EQ(report.rfind("10-Queens problem solution: \n"
                         "(1,1); (2,3); (3,6); (4,8); (5,10); (6,5); (7,9); (8,2); (9,4); (10,7); "
                         "\n\nThe number of moves is 1067\n\n",
                         0),
            0u);
  // The top cell row is row 10, whose queen stands in column 7.
  EXPECT_NE(report.find("-----------------------------------------\n"
                        "|   |   |   |   |   |   | Q |   |   |   |\n"),
            std::string::npos);
}

TEST(Report, HasTwoNPlusSevenLinesAndPictureLinesFourNPlusOneWide) {
  const std::string report = report_for(20);
  std::istringstream lines(report);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Five lines precede the picture, which has 2 * 20 + 1 = 41 lines, hence 6 to 46; a blank line
    // ends the report.
    if (count >= 6 && count <= 46) {
      EXPECT_EQ(line.size(), 81u) << "line " << count;
    }
  }
  EXPECT_EQ(count, 2 * 20 + 7);
}

TEST(Report, RunsToItsEndWhenTheStreamFails) {
  solve_queens(5);
  std::ostringstream out;
  // With badbit already set, insertions write nothing.
  out.setstate(std::ios::badbit);
  print_solution_report(5, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(out.bad());
}

}  // namespace
