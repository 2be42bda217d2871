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
  // The device sets up no buffer, so this write reaches overflow() at once and fails the stream.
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

// One failure, one line: a run that ended in a failure it has said (a failed read) keeps its
// status and gets no second line when the last flush fails too; a run that ended otherwise gets
// the output's line.
TEST(OutputCheck, OnlyTheFirstFailureIsSaid) {
  struct Case {
    int status;
    int expected_status;
    std::string expected_error;
  };
  const std::string lost = "queens: could not write to standard output\n";
  for (const Case& c : {Case{0, 2, lost}, Case{1, 2, lost}, Case{2, 2, ""}, Case{3, 3, ""}}) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    ClosingDevice device;
    std::ostream out(&device);
    std::ostringstream err;
    out << "kept" << std::flush;
    device.close();
    out << "\n";  // the end of the prompt's line, which the last flush fails to write
    EXPECT_EQ(status_after_output(c.status, out, err), c.expected_status);
    EXPECT_EQ(err.str(), c.expected_error);
  }
}

}  // namespace
