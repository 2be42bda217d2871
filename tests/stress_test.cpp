// Random streams of numbers, words, signs and white space piped into the built program, each
// run compared whole with the model of the loop. Seeded: set QUEENS_STRESS_SEED to replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/loop_model.h"
#include "support/run_process.h"

namespace {

class TokenMaker {
 public:
  explicit TokenMaker(std::uint64_t seed) : random_(seed) {}

  // Accepted numbers stay within 4 to 27 so that every search is quick. Texts are built by
  // appending, one draw per statement: the operands of one expression may be evaluated in any
  // order, and a seed must replay the same stream whatever the compiler.
  std::string token() {
    switch (pick(10)) {
      case 0:
        return small_number();
      case 1:
        return big_number();
      case 2:
        return pick_of({"abc", "x", "eight", "0x1F", "#", "\x01", "\xe9", ",", "."});
      case 3:
        return pick_of({"+", "-", "+-3", "--5"});
      case 4:
        return accepted_number() + pick_of({"abc", ",000", "x", "-", "+"});
      default:
        return accepted_number();
    }
  }

  std::string white_space() {
    std::string space;
    const int length = 1 + pick(3);
    for (int i = 0; i < length; ++i) space += " \t\n\v\f\r\n\n"[pick(8)];
    return space;
  }

  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

 private:
  std::string pick_of(std::initializer_list<const char*> choices) {
    return *(choices.begin() + pick(static_cast<int>(choices.size())));
  }

  std::string zeros() { return std::string(static_cast<std::size_t>(pick(4)), '0'); }

  std::string accepted_number() {
    std::string text = pick(4) == 0 ? "+" : "";
    text += zeros();
    text += std::to_string(4 + pick(24));
    return text;
  }

  std::string small_number() {
    if (pick(2) != 0) return "3";
    std::string text = "-";
    text += std::to_string(pick(100000));
    return text;
  }

  std::string big_number() {
    if (pick(3) == 0) {
      std::string digits = pick(2) == 0 ? "-" : "";
      digits += std::to_string(1 + pick(9));
      const int length = 10 + pick(30);
      for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + pick(10));
      return digits;
    }
    return std::to_string(51 + pick(1000000));
  }

  std::mt19937_64 random_;
};

std::uint64_t stress_seed() {
  if (const char* given = std::getenv("QUEENS_STRESS_SEED"))
    return std::strtoull(given, nullptr, 10);
  return std::random_device{}();
}

TEST(Stress, RandomInputMatchesTheModelOfTheLoop) {
  const std::uint64_t seed = stress_seed();
  SCOPED_TRACE("QUEENS_STRESS_SEED=" + std::to_string(seed));
  TokenMaker maker(seed);
  for (int run = 0; run < 120; ++run) {
    std::string input = maker.pick(3) == 0 ? maker.white_space() : "";
    const int tokens = 1 + maker.pick(6);
    for (int i = 0; i < tokens; ++i) {
      input += maker.token();
      input += maker.white_space();
    }
    if (maker.pick(4) == 0) input.pop_back();  // the input may end right after a token

    const ExpectedRun expected = expected_run({}, input);
    const ProcessResult result = run_program({}, input);
    ASSERT_EQ(result.out, as_written(expected.output))
        << "run " << run << ", input \"" << input << "\"";
    ASSERT_EQ(result.exit_status, expected.status)
        << "run " << run << ", input \"" << input << "\"";
  }
}

TEST(Stress, RandomArgumentsMatchTheModel) {
  const std::uint64_t seed = stress_seed();
  SCOPED_TRACE("QUEENS_STRESS_SEED=" + std::to_string(seed));
  TokenMaker maker(seed);
  for (int run = 0; run < 40; ++run) {
    std::string argument = maker.pick(3) == 0 ? maker.white_space() : "";
    argument += maker.token();
    std::vector<std::string> args = {argument};
    if (maker.pick(3) == 0) args.push_back(maker.token());
    const ExpectedRun expected = expected_run(args, "");
    const ProcessResult result = run_program(args, "4\n");
    ASSERT_EQ(result.out, as_written(expected.output))
        << "run " << run << ", argument \"" << args[0] << "\"";
    ASSERT_EQ(result.exit_status, expected.status)
        << "run " << run << ", argument \"" << args[0] << "\"";
  }
}

}  // namespace
