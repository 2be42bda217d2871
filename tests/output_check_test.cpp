#include "output_check.h"

#include <gtest/gtest.h>

#include <array>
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
  out << "lost";
  EXPECT_EQ(status_after_output(1, out, err), 2);
  EXPECT_EQ(err.str(), "queens: could not write to standard output\n");
}

// A device that holds what comes until a flush, as standard output's does, and fails every write
// once it is closed.
class ClosingDevice : public std::streambuf {
 public:
  ClosingDevice() { setp(held_.data(), held_.data() + held_.size()); }
  void close() { closed_ = true; }

 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  int sync() override {
    setp(held_.data(), held_.data() + held_.size());
    return closed_ ? -1 : 0;
  }

 private:
  std::array<char, 64> held_{};
  bool closed_ = false;
};

// One failure, one line: a run that has already said what failed (a read) and ends with status 2
// gets no second line when the output then fails too; a run whose output failed first, or that
// ended otherwise, gets the output's line.
TEST(OutputCheck, OnlyTheFirstFailureIsSaid) {
  struct Case {
    const char* name;
    int status;
    bool failed_before_the_end;  // a write failed during the run, before it returned
    std::string expected_error;
  };
  const std::string lost = "queens: could not write to standard output\n";
  const Case cases[] = {
      {"a failure said, then the last flush fails", 2, false, ""},
      {"the output failed during the run", 2, true, lost},
      {"the input ended, then the last flush fails", 0, false, lost},
      {"a closing message, then the last flush fails", 1, false, lost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingDevice device;
    std::ostream out(&device);
    std::ostringstream err;
    if (c.failed_before_the_end) {
      device.close();
      out << "lost" << std::flush;
    } else {
      out << "kept" << std::flush;
      device.close();
      out << "\n";  // the end of the prompt's line, which the last flush fails to write
    }
    EXPECT_EQ(status_after_output(c.status, out, err), 2);
    EXPECT_EQ(err.str(), c.expected_error);
  }
}

}  // namespace
