#include "report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "search.h"

namespace {

std::string report_for(int n) {
  const SolveResult result = solve_queens(n);
  std::ostringstream out;
  print_solution_report(n, result, out);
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

// A device that takes what it is given but fails its first flush, as a full disk does.
class FailingAtFirstFlush : public std::stringbuf {
 protected:
  int sync() override { return -1; }
};

// The report writes up to the flush that fails, says nothing, and returns: the stream is left
// bad, and nothing more reaches the device.
TEST(Report, GoesOnQuietlyWhenAFlushFailsPartWay) {
  const SolveResult result = solve_queens(5);
  FailingAtFirstFlush device;
  std::ostream out(&device);
  print_solution_report(5, result, out);
  EXPECT_EQ(device.str(), "5-Queens problem solution: \n(1,1); (2,3); (3,5); (4,2); (5,4); \n");
  EXPECT_TRUE(out.bad());
}

// The report is handed the whole count, however many digits it has.
TEST(Report, WritesAMoveCountBeyondSixtyFourBitsInFull) {
  SolveResult result = solve_queens(4);
  result.moves = (WideCount{1} << 64) * 10 + 30;
  std::ostringstream out;
  print_solution_report(4, result, out);
  EXPECT_NE(out.str().find("\nThe number of moves is 184467440737095516190\n"), std::string::npos);
}

}  // namespace
