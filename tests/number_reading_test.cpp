/*
 * Checks how text becomes a 32-bit number, both from an argument string and from an input stream.
 * One table is run through both ways, and for the stream the characters left over are compared
 * too, since a later read starts from them. Further tests take up clamping, blank input, NUL
 * characters and repeated reads. The last one feeds read_keyboard from a stream buffer that runs
 * dry between pieces, with a callback that either supplies the next piece or reports why the input
 * stopped.
 */
#include "number_reading.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// What the keyboard read gives, and what it leaves unread for the next pass.
struct Read {
  // Empty when the input ended with nothing but white space, which is different from a 0 read from
  // text that is no number.
  std::optional<std::int32_t> number;
  std::string unread;
};

Read read_from(const std::string& input) {
  std::istringstream in(input);
  Read read;
  read.number = read_number(in);
  // A read that reached the end leaves the stream's end flag set, and getline would then take
  // nothing. With NUL as the delimiter it collects line ends too, up to the end of the input or
  // the next NUL.
  in.clear();
  std::getline(in, read.unread, '\0');
  return read;
}

struct Case {
  const char* text;
  std::int32_t number;
  const char* unread;  // by the keyboard read
};

// Text that holds something other than white space converts the same way in both modes.
const Case kCases[] = {
    {"12", 12, ""},
    {"  12", 12, ""},
    {"\t\n\v\f\r 12\n", 12, "\n"},
    {"+9", 9, ""},
    {"-7", -7, ""},
    {"0", 0, ""},
    {"007", 7, ""},
    {"010", 10, ""},
    {"0x1F", 0, "x1F"},
    {"8abc", 8, "abc"},
    {"12 13\n", 12, " 13\n"},
    {"1,000", 1, ",000"},
    {"abc", 0, "abc"},
    {"-", 0, ""},
    {"+ 5", 0, " 5"},
    {"--5", 0, "-5"},
    {"2147483647", 2147483647, ""},
    {"2147483648", 2147483647, ""},
    {"99999999999", 2147483647, ""},
    {"-2147483648", -2147483648, ""},
    {"-2147483649", -2147483648, ""},
    {"-99999999999", -2147483648, ""},
    {"000000000000000000000000000042", 42, ""},
    {"\xe9"
     "5",
     0,
     "\xe9"
     "5"},
};

TEST(NumberReading, OneRuleForArgumentsAndKeyboard) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(convert_argument(c.text), c.number);
    // The rows fix what is consumed: a sign is taken even when no digit follows, so "+ 5" gives 0
    // and leaves " 5", while "abc" gives 0 and leaves all three letters.
    const Read read = read_from(c.text);
    EXPECT_EQ(read.number, c.number);
    EXPECT_EQ(read.unread, c.unread);
  }
}

TEST(NumberReading, LongDigitRunsClampWithoutOverflow) {
  // A number of 100000 digits fits no built-in integer type, so the limit has to be applied while
  // the digits are being read.
  const std::string nines(100000, '9');
  EXPECT_EQ(convert_argument(nines.c_str()), 2147483647);
  EXPECT_EQ(convert_argument(("-" + nines).c_str()), -2147483648);
  EXPECT_EQ(read_from(nines + "x").number, 2147483647);
}

TEST(NumberReading, NothingButWhiteSpace) {
  for (const char* text : {"", "   ", "\n\n\t\r\n"}) {
    // The two ways differ here: a blank argument is 0, while blank keyboard input is the end of
    // input.
    EXPECT_EQ(convert_argument(text), 0);
    EXPECT_EQ(read_from(text).number, std::nullopt);
  }
}

TEST(NumberReading, NulStopsTheKeyboardReadLikeAnyOtherCharacter) {
  // The length is passed because a string built from the pointer alone would end at the NUL. The
  // literal is split because "\07" would be read as a single octal escape.
  const Read read =
      read_from(std::string("5\0"
                            "7",
                            3));
  EXPECT_EQ(read.number, 5);
  const Read nul_first =
      read_from(std::string("\0"
                            "7",
                            2));
  // NUL is neither white space nor a digit, so this is a 0 and not the end of input.
  EXPECT_EQ(nul_first.number, 0);
}

TEST(NumberReading, SuccessiveReadsWalkThroughTheInput) {
  std::istringstream in("12 13\n\n  +4x");
  EXPECT_EQ(read_number(in), 12);
  EXPECT_EQ(read_number(in), 13);
  // Skips the line ends and blanks, takes the plus sign and stops in front of the x.
  EXPECT_EQ(read_number(in), 4);
  // The x is not consumed, so reading on would give 0 again and again.
  EXPECT_EQ(read_number(in), 0);  // x
  std::istringstream ended("8");
  EXPECT_EQ(read_number(ended), 8);
  EXPECT_EQ(read_number(ended), std::nullopt);
  EXPECT_EQ(read_number(ended), std::nullopt);
}

TEST(NumberReading, FlushesTheTiedOutputBeforeReading) {
  std::ostringstream out;
  std::istringstream in("5");
  in.tie(&out);
  out << "prompt: ";
  EXPECT_EQ(read_number(in), 5);
  EXPECT_EQ(out.str(), "prompt: ");
}

}  // namespace

// Keyboard input that comes in pieces: the buffer runs dry after each piece, and the check then
// says a pause is over and hands over the next one, or, after the last, what stopped the input.
class PiecedInput : public std::streambuf {
 public:
  // No read area is set yet, so the very first read already finds the buffer dry and the first
  // piece comes through why_stopped.
  PiecedInput(std::vector<std::string> pieces, InputStop last)
      : pieces_(std::move(pieces)), last_(last) {}

  // Points the read area into the stored string itself, so pieces_ must stay unchanged while the
  // stream is in use. An empty piece gives a pause that brings no characters. Once the pieces are
  // used up, each further call returns the same last stop.
  InputStop why_stopped() {
    if (next_ == pieces_.size()) return last_;
    char* piece = pieces_[next_++].data();
    setg(piece, piece, piece + pieces_[next_ - 1].size());
    return {InputStop::Kind::pause_over, 0};
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  InputStop last_;
};

TEST(NumberReading, PausesAreWaitedOutAndAFailedReadIsNoEnd) {
  constexpr InputStop kEnd{};
  constexpr InputStop kBroken{InputStop::Kind::error, EIO};
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    InputStop last;
    std::optional<std::int32_t> number;
    int error;
  };
  // In the first row the buffer runs dry after "3", yet the number goes on with "4" to 34. In the
  // last row "12" is dropped, because after a failure nobody can tell whether more digits were to
  // come.
  const Case cases[] = {
      {"digits split by a pause", {"3", "4\n"}, kEnd, 34, 0},
      {"nothing yet, then blanks, then the number", {"", "  ", "7"}, kEnd, 7, 0},
      {"a pause between the sign and the digits", {"-", "", "12"}, kEnd, -12, 0},
      {"end of input", {}, kEnd, std::nullopt, 0},
      {"a failure at once", {}, kBroken, std::nullopt, EIO},
      {"a failure after blanks", {" \n"}, kBroken, std::nullopt, EIO},
      {"a failure after digits, which might have gone on", {"12"}, kBroken, std::nullopt, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the stream so that it outlives it; the callback works on this same buffer.
    PiecedInput input(c.pieces, c.last);
    std::istream in(&input);
    const KeyboardRead read = read_keyboard(in, [&input] { return input.why_stopped(); });
    EXPECT_EQ(read.number, c.number);
    EXPECT_EQ(read.error, c.error);
    // The stream is marked bad after a failure only, so a caller can tell it from a plain end of
    // input.
    EXPECT_EQ(in.bad(), c.error != 0);
  }
}
