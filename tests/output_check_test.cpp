/*
 * Checks that the given status survives while output works, and becomes 2, with one message on
 * err, once a write is lost.
 */
#include "output_check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

namespace {

// A device that takes nothing.
class FullDevice : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(OutputCheck, GoodOutputKeepsTheStatus) {
  std::ostringstream out, err;
  out << "text";
  EXPECT_EQ(status_after_output(1, out, err), 1);
  EXPECT_EQ(status_after_output(0, out, err), 0);
  EXPECT_EQ(err.str(), "");
}

TEST(OutputCheck, LostOutputIsReportedOnceWithStatusTwo) {
  FullDevice device;
  std::ostream out(&device);
  std::ostringstream err;
  // The device sets up no buffer, so this write reaches overflow() at once and fails the stream.
  out << "lost";
  EXPECT_EQ(status_after_output(1, out, err), 2);
  EXPECT_EQ(err.str(), "queens: could not write to standard output\n");
}

}  // namespace
