// The checkpoint's text: written and read back exactly, and anything that is not a complete
// checkpoint of this search refused with what is wrong with it.
#include "checkpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "search_result.h"

namespace {

// Checks the checkpoint's text in both directions, on a search stopped partway and on a finished
// one. Each is turned into text by checkpoint_text and read back by read_checkpoint, whose result
// problem() reduces to one string: "accepted", or what is wrong. Columns count from 0 in a
// Checkpoint and from 1 in its text, so the position {0, 2, 4} is written as 1 3 5.
Checkpoint searching() { return {8, 1234, {0, 2, 4}, std::nullopt}; }

Checkpoint finished() {
  const std::vector<Column> columns = {0, 4, 7, 5, 2, 6, 1, 3};
  // Past 64 bits: the count is read and written whole.
  const WideCount visits = (WideCount{1} << 70) + 7;
  // The moves are computed from the visits and columns, because the reader refuses an answer whose
  // moves do not follow from them.
  return {8, visits, {}, Checkpoint::Answer{columns, moves_to_solution(8, visits, columns)}};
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
  // The third checkpoint is a search that has not begun: no visits, no position and no answer must
  // read back too.
  for (const Checkpoint& checkpoint : {searching(), finished(), Checkpoint{8, 0, {}, {}}}) {
    const std::string text = checkpoint_text(checkpoint);
    const auto read = read_checkpoint(text, 8);
    ASSERT_TRUE(std::holds_alternative<Checkpoint>(read)) << text << problem(text);
    EXPECT_TRUE(std::get<Checkpoint>(read) == checkpoint) << text;
  }
  EXPECT_NE(checkpoint_text(finished()).find("\nsolution 1 5 8 6 3 7 2 4\nmoves "),
            std::string::npos);
}

TEST(Checkpoint, EveryCutAndEveryAlteredByteIsRefused) {
  for (const Checkpoint& checkpoint : {searching(), finished()}) {
    const std::string text = checkpoint_text(checkpoint);
    // Starts at 1 because empty text has a message of its own, checked below; the longest cut
    // lacks only the final newline.
    for (std::size_t length = 1; length < text.size(); ++length) {
      EXPECT_NE(problem(text.substr(0, length)), "accepted") << "cut to " << length;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      // The first mask changes a digit to its neighbour, such as 2 to 3; the second changes the
      // case of a letter and turns a space into a zero byte.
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
    const char* what;
  };
  // Cutting four bytes leaves "crc32 67595", a checksum line without its end. The version 2 text
  // has no checksum, yet its version is what gets reported. The cases built with checkpoint_text
  // carry a matching checksum, so their contents are what is refused: in {0, 1} the queens attack
  // diagonally, as do rows 2 and 5 of {0, 2, 4, 1, 3, 7} and the first and last rows of {0, 2, 4,
  // 6, 1, 3, 5, 7}.
  const Case cases[] = {
      {"", 8, "is empty"},
      {"queens-clu", 8, "is cut short"},
      {good.substr(0, good.size() - 4), 8, "is cut short"},
      {good.substr(0, good.find("crc32")), 8, "is cut short"},
      {good + "x", 8, "has bytes after its checksum"},
      {good + good, 8, "has bytes after its checksum"},
      {"hello\n", 8, "is not a queens-cluster checkpoint"},
      {"queens-cluster checkpoint 2\nn 8\n", 8,
       "is in format version 2, and this program reads version 1"},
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
  for (const Case& c : cases) EXPECT_EQ(problem(c.text, c.n), c.what) << c.text;
  std::string altered = good;
  // Makes the visits 5234, still a well-formed number, so only the checksum can show the change.
  altered[altered.find("1234")] = '5';
  EXPECT_EQ(problem(altered), "does not match its checksum: it was changed or damaged");
}

}  // namespace
