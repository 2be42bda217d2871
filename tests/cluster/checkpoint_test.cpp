// The checkpoint's text: written and read back exactly, and anything that is not a complete
// checkpoint of this search refused with what is wrong with it.
#include "checkpoint.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "count.h"

namespace {

Checkpoint searching() { return {8, 1234, {0, 2, 4}, std::nullopt}; }

Checkpoint finished() {
  const std::vector<Column> columns = {0, 4, 7, 5, 2, 6, 1, 3};
  // Past 64 bits: the count is read and written whole.
  const WideCount visits = (WideCount{1} << 70) + 7;
  return {8, visits, {}, Checkpoint::Answer{columns, moves_to_solution(8, visits, columns)}};
}

// A body as a hand might edit it, with its checksum made anew.
std::string sealed(const std::string& body) {
  char checksum[16];
  std::snprintf(
      checksum, sizeof checksum, "%08lx",
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return body + "crc32 " + checksum + "\n";
}

std::string problem(std::string_view text, std::int32_t n = 8) {
  const auto read = read_checkpoint(text, n);
  if (const auto* found = std::get_if<CheckpointProblem>(&read)) return found->what;
  return "accepted";
}

TEST(Checkpoint, TextIsSmallAndReadsBackAsWritten) {
  const std::string body =
      "queens-cluster checkpoint 1\n"
      "n 8\n"
      "visits 1234\n"
      "position 1 3 5\n";
  // The CRC-32 of the body, as zlib and every other implementation computes it.
  EXPECT_EQ(checkpoint_text(searching()), body + "crc32 67595227\n");
  for (const Checkpoint& checkpoint : {searching(), finished(), Checkpoint{8, 0, {}, {}}}) {
    const std::string text = checkpoint_text(checkpoint);
    const auto read = read_checkpoint(text, 8);
    ASSERT_TRUE(std::holds_alternative<Checkpoint>(read)) << text << problem(text);
    EXPECT_TRUE(std::get<Checkpoint>(read) == checkpoint) << text;
  }
  // Beyond 64 bits, the same bytes on every target, 32-bit ones included, so that a checkpoint
  // one machine writes resumes on any other.
  EXPECT_EQ(checkpoint_text(finished()),
            "queens-cluster checkpoint 1\n"
            "n 8\n"
            "visits 1180591620717411303431\n"
            "solution 1 5 8 6 3 7 2 4\n"
            "moves 10625324586456701730852\n"
            "crc32 10dbf23f\n");
}

TEST(Checkpoint, EveryCutAndEveryAlteredByteIsRefused) {
  for (const Checkpoint& checkpoint : {searching(), finished()}) {
    const std::string text = checkpoint_text(checkpoint);
    for (std::size_t length = 1; length < text.size(); ++length) {
      EXPECT_NE(problem(text.substr(0, length)), "accepted") << "cut to " << length;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (const char by : {'\x01', '\x20'}) {
        std::string altered = text;
        altered[at] = static_cast<char>(altered[at] ^ by);
        EXPECT_NE(problem(altered), "accepted") << "byte " << at << " altered";
      }
    }
  }
}

TEST(Checkpoint, SaysWhatIsWrong) {
  const std::string good = checkpoint_text(searching());
  struct Case {
    std::string text;
    std::int32_t n;
    std::string what;
  };
  const Case cases[] = {
      {"", 8, "is empty"},
      {"queens-clu", 8, "is cut short"},
      {good.substr(0, good.size() - 4), 8, "is cut short"},
      {good.substr(0, good.find("crc32")), 8, "is cut short"},
      {good + "x", 8, "has bytes after its checksum"},
      {good + good, 8, "has bytes after its checksum"},
      {"hello\n", 8, "is not a queens-cluster checkpoint"},
      {"queens-cluster checkpoint 2\nn 8\n", 8,
       "is in format version \"2\", and this program reads version 1"},
      // The line ends of another system, a space: shown as they are, on one line.
      {"queens-cluster checkpoint 1\r\nn 8\r\n", 8,
       "is in format version \"1\\x0d\", and this program reads version 1"},
      {"queens-cluster checkpoint 1 \nn 8\n", 8,
       "is in format version \"1 \", and this program reads version 1"},
      {"queens-cluster checkpoint " + std::string(40, '1') + "\n", 8,
       "is in format version \"" + std::string(32, '1') +
           "...\", and this program reads version 1"},
      // Edited by hand, the checksum made anew: each line's value is still read whole.
      {checkpoint_text({1001, 0, {}, std::nullopt}), 8, "is for N = 1001, not 8"},
      {sealed("queens-cluster checkpoint 1\nn " + std::string(40, '9') + "\nvisits 0\nposition\n"),
       8, "is for N = " + std::string(32, '9') + "..., not 8"},
      {sealed("queens-cluster checkpoint 1\nn 08\nvisits 0\nposition\n"), 8,
       "is not a complete checkpoint: its board size is not a plain decimal number"},
      {sealed("queens-cluster checkpoint 1\nvisits 0\nposition\n"), 8,
       "is not a complete checkpoint: no board size"},
      {sealed("queens-cluster checkpoint 1\nn 8\nvisits 012\nposition\n"), 8,
       "is not a complete checkpoint: its count of row visits is not a plain decimal number"},
      {sealed("queens-cluster checkpoint 1\nn 8\nvisits -1\nposition\n"), 8,
       "is not a complete checkpoint: its count of row visits is not a plain decimal number"},
      {sealed("queens-cluster checkpoint 1\nn 8\nposition\n"), 8,
       "is not a complete checkpoint: no count of row visits"},
      {good, 9, "is for N = 8, not 9"},
      {checkpoint_text({8, 5, {0, 1}, std::nullopt}), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {checkpoint_text({8, 5, {0, 2, 4, 1, 3, 7}, std::nullopt}), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {checkpoint_text({8, 99, {}, Checkpoint::Answer{{0, 4, 7, 5, 2, 6, 1, 3}, 5}}), 8,
       "is not a complete checkpoint: its moves do not follow from its row visits"},
      {checkpoint_text({8, 99, {}, Checkpoint::Answer{{0, 2, 4, 6, 1, 3, 5, 7}, 5}}), 8,
       "is not a complete checkpoint: its solution is not one"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(problem(c.text, c.n), c.what) << testing::PrintToString(c.text);
  }
  std::string altered = good;
  altered[altered.find("1234")] = '5';
  EXPECT_EQ(problem(altered), "does not match its checksum: it was changed or damaged");
}

// Each visit is at most N + 1 moves: visits up to the most whose moves fit in 128 bits are read,
// and one more is refused, however the file stands, so that no sum made from them can wrap.
TEST(Checkpoint, RowVisitsAreReadOnlyWhileTheirMovesFitIn128Bits) {
  const std::vector<Column> first = {0, 4, 7, 5, 2, 6, 1, 3};
  const WideCount most = most_visits(8);
  const WideCount all_bits = ~WideCount{0};
  ASSERT_EQ(most * 9 / 9, most);
  ASSERT_NE((most + 1) * 9 / 9, most + 1);
  const auto finished_at = [&](WideCount visits) {
    return Checkpoint{
        8, visits, {}, Checkpoint::Answer{first, moves_to_solution(8, visits, first)}};
  };
  for (const Checkpoint& fits : {Checkpoint{8, most, {}, std::nullopt},
                                 Checkpoint{8, most, {0, 2, 4}, std::nullopt}, finished_at(most)}) {
    const std::string text = checkpoint_text(fits);
    const auto read = read_checkpoint(text, 8);
    ASSERT_TRUE(std::holds_alternative<Checkpoint>(read)) << text << problem(text);
    EXPECT_TRUE(std::get<Checkpoint>(read) == fits) << text;
  }
  EXPECT_GT(finished_at(most).answer->moves, most * 8);  // not wrapped
  const std::string too_many =
      "is not a complete checkpoint: its row visits, times N + 1, pass 128 bits: too many to "
      "count moves for";
  for (const Checkpoint& beyond :
       {Checkpoint{8, most + 1, {}, std::nullopt}, Checkpoint{8, all_bits, {}, std::nullopt},
        Checkpoint{8, most + 1, {0, 2, 4}, std::nullopt}, finished_at(most + 1)}) {
    EXPECT_EQ(problem(checkpoint_text(beyond)), too_many) << checkpoint_text(beyond);
  }
  // Past 128 bits themselves: 2^128.
  EXPECT_EQ(problem(sealed("queens-cluster checkpoint 1\nn 8\n"
                           "visits 340282366920938463463374607431768211456\nposition\n")),
            too_many);
  // A larger board has fewer moves to spare.
  EXPECT_EQ(problem(checkpoint_text({50, most, {}, std::nullopt}), 50), too_many);
}

}  // namespace
