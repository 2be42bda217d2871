#include "checkpoint.h"

#include <zlib.h>

#include <cstdio>
#include <sstream>

#include "count.h"
#include "printable.h"
#include "unit_generator.h"

namespace {

constexpr std::string_view kFormat = "queens-cluster checkpoint ";
// The reader takes no other version, so changing this makes existing files unreadable.
constexpr std::string_view kVersion = "1";
constexpr std::string_view kChecksumKey = "crc32 ";
// Must stay equal to the width in hex8's format string: the reader measures the end of the file
// with it, 8 digits and a line end making 9 bytes.
constexpr std::size_t kChecksumDigits = 8;

std::uint32_t checksum(std::string_view text) {
  // zlib takes its lengths in 32 bits; a checkpoint is a few hundred bytes.
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string hex8(std::uint32_t value) {
  char text[kChecksumDigits + 1];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// Puts a space before each column, so the caller adds the bare key: columns 0, 2, 4 give "position
// 1 3 5", and no columns leave the key alone on its line.
std::string columns_text(const std::vector<Column>& columns) {
  std::string text;
  for (const Column column : columns) text += " " + std::to_string(column + 1);
  return text;
}

// The lines between the format line and the checksum, one at a time.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The value after "key " on the next line, or nothing when that line has another key.
  std::optional<std::string_view> value(std::string_view key) {
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest_.substr(0, end);
    // Returning before rest_ moves lets the caller try another key on the same line, as
    // read_checkpoint does with position and then solution.
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    // The key must be a whole word: with key "n", a line "nx 36" is refused. A key alone on its
    // line gives an empty value, which is how an empty position reads back.
    if (!line.empty() && line.front() != ' ') return std::nullopt;
    if (!line.empty()) line.remove_prefix(1);
    rest_.remove_prefix(end + 1);
    return line;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// 1-based columns separated by single spaces, each within the board.
std::optional<std::vector<Column>> parse_columns(std::string_view text, std::int32_t n) {
  std::vector<Column> columns;
  while (!text.empty()) {
    // The last number has no space after it; min then turns npos into the length of what is left.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::optional<WideCount> value = from_decimal(text.substr(0, end));
    // The range is checked before the cast to Column, so a number too large cannot be cut down to
    // a legal column.
    if (!value || *value < 1 || *value > static_cast<WideCount>(n)) return std::nullopt;
    columns.push_back(static_cast<Column>(*value - 1));
    text.remove_prefix(end);
    if (!text.empty()) {
      text.remove_prefix(1);
      if (text.empty()) return std::nullopt;  // a space at the end
    }
  }
  return columns;
}

// Decimal digits as to_decimal writes them, whatever their value.
bool plain_number(std::string_view text) {
  return !text.empty() && (text.size() == 1 || text.front() != '0') &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A value from the file as a message shows it: on one line, and never much of it.
std::string shown(std::string_view value) {
  constexpr std::size_t kMost = 32;
  return printable(value.substr(0, kMost)) + (value.size() > kMost ? "..." : "");
}

CheckpointProblem malformed(std::string_view what) {
  return {"is not a complete checkpoint: " + std::string(what)};
}

}  // namespace

WideCount most_visits(std::int32_t n) { return WideCount::max() / static_cast<WideCount>(n + 1); }

std::string checkpoint_text(const Checkpoint& checkpoint) {
  std::string text = std::string(kFormat) + std::string(kVersion) + "\n";
  text += "n " + std::to_string(checkpoint.n) + "\n";
  text += "visits " + to_decimal(checkpoint.visits) + "\n";
  // An answer takes the place of the position, which is then not written and reads back empty.
  if (checkpoint.answer) {
    text += "solution" + columns_text(checkpoint.answer->columns) + "\n";
    text += "moves " + to_decimal(checkpoint.answer->moves) + "\n";
  } else {
    text += "position" + columns_text(checkpoint.position) + "\n";
  }
  // The sum covers the text up to and including the line end before the key, the same bytes
  // read_checkpoint takes as body.
  return text + std::string(kChecksumKey) + hex8(checksum(text)) + "\n";
}

std::variant<Checkpoint, CheckpointProblem> read_checkpoint(std::string_view text, std::int32_t n) {
  if (text.empty()) return CheckpointProblem{"is empty"};
  if (!text.starts_with(kFormat)) {
    if (std::string_view(kFormat).starts_with(text)) return CheckpointProblem{"is cut short"};
    return CheckpointProblem{"is not a queens-cluster checkpoint"};
  }
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return CheckpointProblem{"is cut short"};
  const std::string_view version = text.substr(kFormat.size(), first_end - kFormat.size());
  if (version != kVersion) {
    return CheckpointProblem{"is in format version \"" + shown(version) +
                             "\", and this program reads version " + std::string(kVersion)};
  }

  // The checksum line is the last one, and nothing follows it. No other line starts with its
  // key, so its first appearance is the one.
  const std::size_t key = text.find("\n" + std::string(kChecksumKey));
  if (key == std::string_view::npos || key < first_end) return CheckpointProblem{"is cut short"};
  const std::string_view body = text.substr(0, key + 1);
  const std::string_view tail = text.substr(key + 1 + kChecksumKey.size());
  if (tail.size() < kChecksumDigits + 1) return CheckpointProblem{"is cut short"};
  if (tail.size() > kChecksumDigits + 1 || tail.back() != '\n') {
    return CheckpointProblem{"has bytes after its checksum"};
  }
  if (tail.substr(0, kChecksumDigits) != hex8(checksum(body))) {
    return CheckpointProblem{"does not match its checksum: it was changed or damaged"};
  }

  Lines lines(body.substr(first_end + 1));
  Checkpoint checkpoint;
  const std::optional<std::string_view> n_text = lines.value("n");
  if (!n_text) return malformed("no board size");
  if (!plain_number(*n_text)) return malformed("its board size is not a plain decimal number");
  if (*n_text != std::to_string(n)) {
    return CheckpointProblem{"is for N = " + shown(*n_text) + ", not " + std::to_string(n)};
  }
  checkpoint.n = n;
  const std::optional<std::string_view> visits_text = lines.value("visits");
  if (!visits_text) return malformed("no count of row visits");
  if (!plain_number(*visits_text)) {
    return malformed("its count of row visits is not a plain decimal number");
  }
  // More would make the moves, and every sum the search adds to the visits, wrap.
  const std::optional<WideCount> visits = from_decimal(*visits_text);
  if (!visits || *visits > most_visits(n)) {
    return malformed("its row visits, times N + 1, pass 128 bits: too many to count moves for");
  }
  checkpoint.visits = *visits;

  if (const std::optional<std::string_view> position = lines.value("position")) {
    const std::optional<std::vector<Column>> columns = parse_columns(*position, n);
    // A position is the node of a part, which always stands above row n - 2.
    if (!columns || columns->size() > static_cast<std::size_t>(n - 3) ||
        !node_of_path(n, *columns)) {
      return malformed("its position is not a place on the board where the search stops");
    }
    checkpoint.position = *columns;
  } else if (const std::optional<std::string_view> solution = lines.value("solution")) {
    const std::optional<std::vector<Column>> columns = parse_columns(*solution, n);
    if (!columns || columns->size() != static_cast<std::size_t>(n) || !node_of_path(n, *columns) ||
        *visits < static_cast<WideCount>(n - 1)) {
      return malformed("its solution is not one");
    }
    const std::optional<std::string_view> moves_text = lines.value("moves");
    const std::optional<WideCount> moves = moves_text ? from_decimal(*moves_text) : std::nullopt;
    if (!moves || *moves != moves_to_solution(n, *visits, *columns)) {
      return malformed("its moves do not follow from its row visits");
    }
    checkpoint.answer = Checkpoint::Answer{*columns, *moves};
  } else {
    return malformed("neither a position nor a solution");
  }
  if (!lines.at_end()) return malformed("lines after the last one expected");
  return checkpoint;
}
