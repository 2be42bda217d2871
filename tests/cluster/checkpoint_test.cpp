// The checkpoint's text: written and read back exactly, in this version and the one before it,
// and anything that is not a complete checkpoint of this search, byte for byte as the program
// writes it, refused with what is really wrong with it.
#include "checkpoint.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "count.h"

namespace {

Checkpoint searching() { return {8, 1234, {0, 2, 4}, std::nullopt, 3725125}; }

Checkpoint finished() {
  const std::vector<Column> columns = {0, 4, 7, 5, 2, 6, 1, 3};
  // Past 64 bits: the count is read and written whole.
  const WideCount visits = (WideCount{1} << 70) + 7;
  return {8, visits, {}, Checkpoint::Answer{columns, moves_to_solution(8, visits, columns)}, 7};
}

// A body as a hand might edit it, with its checksum made anew.
std::string sealed(const std::string& body) {
  char checksum[16];
  std::snprintf(
      checksum, sizeof checksum, "%08lx",
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return body + "crc32 " + checksum + "\n";
}

// The body of a text, its checksum line cut off.
std::string body_of(const std::string& text) { return text.substr(0, text.find("crc32 ")); }

// What is wrong with a text, as its line says it after the file's name; "accepted" if nothing.
std::string problem(std::string_view text, std::int32_t n = 8) {
  const auto read = read_checkpoint(text, n, "q.ckpt");
  if (read) return "accepted";
  const std::string named = "queens-cluster: checkpoint q.ckpt ";
  const std::string& line = read.problem().line();
  if (!line.starts_with(named)) return "a line that does not name the file: " + line;
  return line.substr(named.size());
}

TEST(Checkpoint, TextIsSmallAndReadsBackAsWritten) {
  const std::string body =
      "queens-cluster checkpoint 2\n"
      "n 8\n"
      "visits 1234\n"
      "seconds 3725.125\n"
      "position 1 3 5\n";
  // The CRC-32 of the body, as zlib and every other implementation computes it.
  EXPECT_EQ(checkpoint_text(searching()), body + "crc32 79bb4473\n");
  // The first version, as earlier builds wrote it: no counting time.
  EXPECT_EQ(checkpoint_text(searching(), 1),
            "queens-cluster checkpoint 1\nn 8\nvisits 1234\nposition 1 3 5\ncrc32 67595227\n");
  for (const Checkpoint& checkpoint :
       {searching(), finished(), Checkpoint{8, 0, {}, {}}, Checkpoint{8, 9, {1}, {}, 999}}) {
    const std::string text = checkpoint_text(checkpoint);
    const auto read = read_checkpoint(text, 8, "q.ckpt");
    ASSERT_TRUE(read.has_value()) << text << problem(text);
    EXPECT_TRUE(*read == checkpoint) << text;
  }
  // Beyond 64 bits, the same bytes on every target, 32-bit ones included, so that a checkpoint
  // one machine writes resumes on any other.
  EXPECT_EQ(checkpoint_text(finished(), 1),
            "queens-cluster checkpoint 1\n"
            "n 8\n"
            "visits 1180591620717411303431\n"
            "solution 1 5 8 6 3 7 2 4\n"
            "moves 10625324586456701730852\n"
            "crc32 10dbf23f\n");
  EXPECT_NE(checkpoint_text(finished()).find("\nseconds 0.007\nsolution 1 5 8 6 3 7 2 4\nmoves "),
            std::string::npos);
  EXPECT_NE(checkpoint_text(Checkpoint{8, 0, {}, {}}).find("\nseconds 0.000\nposition\n"),
            std::string::npos);
}

// A count given its first solution keeps it, in version 3, part-way and finished; a count
// without one writes version 2, as earlier builds read it.
TEST(Checkpoint, AFirstSolutionIsKeptInTheThirdVersion) {
  Checkpoint given = searching();
  given.first_solution = std::vector<Column>{0, 4, 7, 5, 2, 6, 1, 3};
  const std::string body =
      "queens-cluster checkpoint 3\n"
      "n 8\n"
      "visits 1234\n"
      "seconds 3725.125\n"
      "first-solution 1 5 8 6 3 7 2 4\n"
      "position 1 3 5\n";
  const std::string text = checkpoint_text(given);
  EXPECT_EQ(text.substr(0, body.size()), body);
  EXPECT_EQ(version_for(given), 3);
  EXPECT_EQ(version_for(searching()), 2);
  Checkpoint done = finished();
  done.first_solution = given.first_solution;
  for (const Checkpoint& checkpoint : {given, done}) {
    const std::string written = checkpoint_text(checkpoint);
    const auto read = read_checkpoint(written, 8, "q.ckpt");
    ASSERT_TRUE(read.has_value()) << written << problem(written);
    EXPECT_TRUE(*read == checkpoint) << written;
  }
  // Version 3 always has the line, and it holds a solution of the board.
  const std::string v3 = "queens-cluster checkpoint 3\nn 8\nvisits 1234\nseconds 1.000\n";
  EXPECT_EQ(problem(sealed(v3 + "position 1 3 5\n")),
            "is not a complete checkpoint: no first solution");
  EXPECT_EQ(problem(sealed(v3 + "first-solution 1 5 8 6 3 7 4 2\nposition 1 3 5\n")),
            "is not a complete checkpoint: its first solution is not one");
  EXPECT_EQ(problem(sealed(v3 + "first-solution 1 5 8\nposition 1 3 5\n")),
            "is not a complete checkpoint: its first solution is not one");
  EXPECT_EQ(problem(sealed(v3 + "first-solution 1  5 8 6 3 7 2 4\nposition 1 3 5\n")),
            "is not a complete checkpoint: its first solution is not plain decimal columns "
            "separated by single spaces");
  // Version 2 has none.
  EXPECT_EQ(problem(sealed("queens-cluster checkpoint 2\nn 8\nvisits 1234\nseconds 1.000\n"
                           "first-solution 1 5 8 6 3 7 2 4\nposition 1 3 5\n")),
            "is not a complete checkpoint: neither a position nor a solution");
}

TEST(Checkpoint, TheFirstVersionReadsAsItWasWrittenWithoutItsCountingTime) {
  for (Checkpoint checkpoint : {searching(), finished(), Checkpoint{8, 0, {}, {}}}) {
    const std::string text = checkpoint_text(checkpoint, 1);
    const auto read = read_checkpoint(text, 8, "q.ckpt");
    ASSERT_TRUE(read.has_value()) << text << problem(text);
    checkpoint.milliseconds = 0;
    EXPECT_TRUE(*read == checkpoint) << text;
  }
}

// Whatever a byte changed, added or taken away makes of a text, the checksum made anew: either a
// checkpoint that this program writes exactly so, in the text's version, or refused.
TEST(Checkpoint, AcceptsExactlyWhatItWrites) {
  for (const int version : {1, 2}) {
    for (const Checkpoint& checkpoint : {searching(), finished(), Checkpoint{8, 0, {}, {}}}) {
      const std::string body = body_of(checkpoint_text(checkpoint, version));
      std::vector<std::string> edits;
      for (std::size_t at = 0; at <= body.size(); ++at) {
        for (const char inserted : {' ', '0', '1', '\n', '\r', '\t', '+'}) {
          edits.push_back(body.substr(0, at) + inserted + body.substr(at));
        }
        if (at == body.size()) continue;
        edits.push_back(body.substr(0, at) + body.substr(at + 1));
        for (const char by : {'\x01', '\x20', '\x10'}) {
          std::string altered = body;
          altered[at] = static_cast<char>(altered[at] ^ by);
          edits.push_back(altered);
        }
      }
      for (const std::string& edit : edits) {
        const std::string text = sealed(edit);
        const auto read = read_checkpoint(text, 8, "q.ckpt");
        if (read) {
          const int read_as = text.starts_with("queens-cluster checkpoint 1\n") ? 1 : 2;
          const std::string again = checkpoint_text(*read, read_as);
          EXPECT_EQ(again, text) << "accepted, though not as written: "
                                 << testing::PrintToString(text);
        }
      }
    }
  }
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
  const std::string v2 = "queens-cluster checkpoint 2\n";
  const std::string v1 = "queens-cluster checkpoint 1\n";
  const std::string position_form =
      "is not a complete checkpoint: its position is not plain decimal columns separated by "
      "single spaces";
  const std::string seconds_form =
      "is not a complete checkpoint: its counting time is not seconds with three decimals";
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
      {"queens-cluster checkpoint 4\nn 8\n", 8,
       "is in format version \"4\", and this program reads versions 1, 2 and 3"},
      {"queens-cluster checkpoint 0\nn 8\n", 8,
       "is in format version \"0\", and this program reads versions 1, 2 and 3"},
      // The line ends of another system, a space: shown as they are, on one line.
      {"queens-cluster checkpoint 2\r\nn 8\r\n", 8,
       "is in format version \"2\\x0d\", and this program reads versions 1, 2 and 3"},
      {"queens-cluster checkpoint 1 \nn 8\n", 8,
       "is in format version \"1 \", and this program reads versions 1, 2 and 3"},
      {"queens-cluster checkpoint " + std::string(40, '1') + "\n", 8,
       "is in format version \"" + std::string(32, '1') +
           "...\", and this program reads versions 1, 2 and 3"},
      // Edited by hand, the checksum made anew: each line's value is still read whole.
      {checkpoint_text({1001, 0, {}, std::nullopt}), 8, "is for N = 1001, not 8"},
      {sealed(v2 + "n " + std::string(40, '9') + "\nvisits 0\nseconds 0.000\nposition\n"), 8,
       "is for N = " + std::string(32, '9') + "..., not 8"},
      {sealed(v2 + "n 08\nvisits 0\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: its board size is not a plain decimal number"},
      {sealed(v2 + "n  8\nvisits 0\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: its board size is not a plain decimal number"},
      {sealed(v2 + "visits 0\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: no board size"},
      {sealed(v2 + "n 8\nvisits 012\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: its count of row visits is not a plain decimal number"},
      {sealed(v2 + "n 8\nvisits -1\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: its count of row visits is not a plain decimal number"},
      {sealed(v2 + "n 8\nvisits 1 \nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: its count of row visits is not a plain decimal number"},
      {sealed(v2 + "n 8\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: no count of row visits"},
      // The counting time: whole seconds as a plain number, a point, three decimals.
      {sealed(v2 + "n 8\nvisits 0\nposition\n"), 8,
       "is not a complete checkpoint: no counting time"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 1.5\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 1.5000\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 01.500\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 1\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds .500\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds -1.000\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 1.5e0\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds\nposition\n"), 8, seconds_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 1234567890123.000\nposition\n"), 8,
       "is not a complete checkpoint: its counting time is beyond any job's"},
      // Version 1 has no counting time, and a line it never had is no position.
      {sealed(v1 + "n 8\nvisits 0\nseconds 0.000\nposition\n"), 8,
       "is not a complete checkpoint: neither a position nor a solution"},
      {good, 9, "is for N = 8, not 9"},
      // A position: nothing at all, or columns after single spaces.
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition \n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 1 3 \n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition  1 3\n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 1  3\n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 01 3\n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 1,3\n"), 8, position_form},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\npositions 1 3\n"), 8,
       "is not a complete checkpoint: neither a position nor a solution"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\n"), 8,
       "is not a complete checkpoint: neither a position nor a solution"},
      {checkpoint_text({8, 5, {0, 1}, std::nullopt}), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {checkpoint_text({8, 5, {0, 2, 4, 1, 3, 7}, std::nullopt}), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 9\n"), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition 0\n"), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition " + std::string(60, '9') + "\n"), 8,
       "is not a complete checkpoint: its position is not a place on the board where the search "
       "stops"},
      {sealed(v2 + "n 8\nvisits 0\nseconds 0.000\nposition\nposition\n"), 8,
       "is not a complete checkpoint: lines after the last one expected"},
      // A solution, and the moves that follow from it: each line's form first, then its value.
      {checkpoint_text({8, 99, {}, Checkpoint::Answer{{0, 4, 7, 5, 2, 6, 1, 3}, 5}}), 8,
       "is not a complete checkpoint: its moves do not follow from its row visits"},
      {sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4\nmoves 0981\n"), 8,
       "is not a complete checkpoint: its count of moves is not a plain decimal number"},
      {sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4\nmoves 981 \n"), 8,
       "is not a complete checkpoint: its count of moves is not a plain decimal number"},
      {sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4\n"), 8,
       "is not a complete checkpoint: no count of moves"},
      {sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4 \nmoves 981\n"), 8,
       "is not a complete checkpoint: its solution is not plain decimal columns separated by "
       "single spaces"},
      {sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4\nmoves 981\n"
                   "position\n"),
       8, "is not a complete checkpoint: lines after the last one expected"},
      {checkpoint_text({8, 99, {}, Checkpoint::Answer{{0, 2, 4, 6, 1, 3, 5, 7}, 5}}), 8,
       "is not a complete checkpoint: its solution is not one"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(problem(c.text, c.n), c.what) << testing::PrintToString(c.text);
  }
  // The search of N = 8 makes 112 row visits to its first solution, 981 moves.
  EXPECT_EQ(problem(sealed(v2 + "n 8\nvisits 112\nseconds 0.000\nsolution 1 5 8 6 3 7 2 4\n"
                                "moves 981\n")),
            "accepted");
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
    const auto read = read_checkpoint(text, 8, "q.ckpt");
    ASSERT_TRUE(read.has_value()) << text << problem(text);
    EXPECT_TRUE(*read == fits) << text;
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
  EXPECT_EQ(problem(sealed("queens-cluster checkpoint 2\nn 8\n"
                           "visits 340282366920938463463374607431768211456\nseconds 0.000\n"
                           "position\n")),
            too_many);
  // A larger board has fewer moves to spare.
  EXPECT_EQ(problem(checkpoint_text({50, most, {}, std::nullopt}), 50), too_many);
}

// The checkpoints of the answers table and of finished searches kept as they were written, by
// builds before this one too: each reads, as exactly what its version writes.
TEST(Checkpoint, TheAnswersCheckpointsReadAsWritten) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char* folder :
       {QUEENS_SOURCE_DIR "/docs/answers", QUEENS_SOURCE_DIR "/tests/cluster/checkpoints"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".checkpoint") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      const std::int32_t n = std::stoi(entry.path().stem().string());
      const auto read = read_checkpoint(text.str(), n, entry.path().string());
      ASSERT_TRUE(read.has_value()) << entry.path() << " " << problem(text.str(), n);
      const int version = text.str().starts_with("queens-cluster checkpoint 1\n") ? 1 : 2;
      EXPECT_EQ(checkpoint_text(*read, version), text.str()) << entry.path();
      ++files;
    }
  }
  EXPECT_GE(files, 7);
}

}  // namespace
