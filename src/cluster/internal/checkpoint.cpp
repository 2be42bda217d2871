#include "checkpoint.h"

#include <zlib.h>

#include <cstdio>

#include "cluster_texts.h"
#include "count.h"
#include "printable.h"
#include "unit_generator.h"

namespace {

constexpr std::string_view kFormat = "queens-cluster checkpoint ";
constexpr int kFirstVersion = 1;
constexpr std::string_view kChecksumKey = "crc32 ";
constexpr std::size_t kChecksumDigits = 8;
// Seconds of counting, written with three decimals: whole seconds of at most this many digits,
// some 30,000 years, so that the milliseconds fit 64 bits with room to add to them.
constexpr std::size_t kMostSecondsDigits = 12;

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

// A value from the file as a message shows it: on one line, and never much of it.
std::string shown(std::string_view value) {
  constexpr std::size_t kMost = 32;
  return printable(value.substr(0, kMost)) + (value.size() > kMost ? "..." : "");
}

// What is wrong with a text, in words that follow the file's name: "is empty", "is for N = 35,
// not 36", ...
using Wrong = std::string;

Wrong malformed(std::string_view what) {
  return "is not a complete checkpoint: " + std::string(what);
}

// Decimal digits as to_decimal writes them, whatever their value.
bool plain_number(std::string_view text) {
  return !text.empty() && (text.size() == 1 || text.front() != '0') &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A line's value as the lines below write it: " " and a plain number.
std::optional<std::string_view> number_value(std::string_view value) {
  if (!value.starts_with(' ') || !plain_number(value.substr(1))) return std::nullopt;
  return value.substr(1);
}

// Columns as a line's value: nothing at all, or " " and 1-based plain numbers separated by
// single spaces. Their values are judged apart: a wrong form and a wrong column are told apart.
std::string columns_value(const std::vector<Column>& columns) {
  std::string text;
  for (const Column column : columns) text += " " + std::to_string(column + 1);
  return text;
}

std::optional<std::vector<WideCount>> column_numbers(std::string_view value) {
  std::vector<WideCount> numbers;
  if (value.empty()) return numbers;
  if (!value.starts_with(' ')) return std::nullopt;
  value.remove_prefix(1);
  for (;;) {
    const std::size_t end = std::min(value.find(' '), value.size());
    const std::string_view digits = value.substr(0, end);
    if (!plain_number(digits)) return std::nullopt;  // also two spaces, or one at the end
    const std::optional<WideCount> number = from_decimal(digits);
    numbers.push_back(number.value_or(WideCount::max()));
    if (end == value.size()) return numbers;
    value.remove_prefix(end + 1);
  }
}

// The 0-based columns of 1-based numbers within the board, or nothing.
std::optional<std::vector<Column>> board_columns(const std::vector<WideCount>& numbers,
                                                 std::int32_t n) {
  std::vector<Column> columns;
  for (const WideCount number : numbers) {
    const std::optional<std::int64_t> column = to_int64(number);
    if (!column || *column < 1 || *column > n) return std::nullopt;
    columns.push_back(static_cast<Column>(*column - 1));
  }
  return columns;
}

using ReadProblem = std::optional<Wrong>;

ReadProblem read_n(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::string_view> digits = number_value(value);
  if (!digits) return malformed("its board size is not a plain decimal number");
  if (*digits != std::to_string(n)) {
    return "is for N = " + shown(*digits) + ", not " + std::to_string(n);
  }
  checkpoint.n = n;
  return std::nullopt;
}

ReadProblem read_visits(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::string_view> digits = number_value(value);
  if (!digits) return malformed("its count of row visits is not a plain decimal number");
  // More would make the moves, and every sum the search adds to the visits, wrap.
  const std::optional<WideCount> visits = from_decimal(*digits);
  if (!visits || *visits > most_visits(n)) {
    return malformed("its row visits, times N + 1, pass 128 bits: too many to count moves for");
  }
  checkpoint.visits = *visits;
  return std::nullopt;
}

std::string seconds_value(const Checkpoint& checkpoint) {
  char decimals[16];
  std::snprintf(decimals, sizeof decimals, "%03d",
                static_cast<int>(checkpoint.milliseconds % 1000));
  return " " + std::to_string(checkpoint.milliseconds / 1000) + "." + decimals;
}

ReadProblem read_seconds(std::string_view value, std::int32_t, Checkpoint& checkpoint) {
  const std::size_t point = value.find('.');
  const std::optional<std::string_view> whole = number_value(value.substr(0, point));
  const std::string_view decimals = point == std::string_view::npos ? "" : value.substr(point + 1);
  if (!whole || decimals.size() != 3 ||
      decimals.find_first_not_of("0123456789") != std::string_view::npos) {
    return malformed("its counting time is not seconds with three decimals");
  }
  if (whole->size() > kMostSecondsDigits) return malformed("its counting time is beyond any job's");
  std::int64_t milliseconds = 0;
  for (const char digit : std::string(*whole) + std::string(decimals)) {
    milliseconds = milliseconds * 10 + (digit - '0');
  }
  checkpoint.milliseconds = milliseconds;
  return std::nullopt;
}

ReadProblem read_first_solution(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::vector<WideCount>> numbers = column_numbers(value);
  if (!numbers) {
    return malformed("its first solution is not plain decimal columns separated by single spaces");
  }
  const std::optional<std::vector<Column>> columns = board_columns(*numbers, n);
  if (!columns || columns->size() != static_cast<std::size_t>(n) || !node_of_path(n, *columns)) {
    return malformed("its first solution is not one");
  }
  checkpoint.first_solution = *columns;
  return std::nullopt;
}

ReadProblem read_position(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::vector<WideCount>> numbers = column_numbers(value);
  if (!numbers)
    return malformed("its position is not plain decimal columns separated by single spaces");
  const std::optional<std::vector<Column>> columns = board_columns(*numbers, n);
  // A position is the node of a part, which always stands above row n - 2.
  if (!columns || columns->size() > static_cast<std::size_t>(n - 3) || !node_of_path(n, *columns)) {
    return malformed("its position is not a place on the board where the search stops");
  }
  checkpoint.position = *columns;
  return std::nullopt;
}

ReadProblem read_solution(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::vector<WideCount>> numbers = column_numbers(value);
  if (!numbers)
    return malformed("its solution is not plain decimal columns separated by single spaces");
  const std::optional<std::vector<Column>> columns = board_columns(*numbers, n);
  if (!columns || columns->size() != static_cast<std::size_t>(n) || !node_of_path(n, *columns) ||
      checkpoint.visits < WideCount(n - 1)) {
    return malformed("its solution is not one");
  }
  checkpoint.answer = Checkpoint::Answer{*columns, 0};
  return std::nullopt;
}

ReadProblem read_moves(std::string_view value, std::int32_t n, Checkpoint& checkpoint) {
  const std::optional<std::string_view> digits = number_value(value);
  if (!digits) return malformed("its count of moves is not a plain decimal number");
  const std::optional<WideCount> moves = from_decimal(*digits);
  Checkpoint::Answer& answer = *checkpoint.answer;
  if (!moves || *moves != moves_to_solution(n, checkpoint.visits, answer.columns)) {
    return malformed("its moves do not follow from its row visits");
  }
  answer.moves = *moves;
  return std::nullopt;
}

// Which checkpoints hold a line: every one, one of a search under way, or a finished one.
enum class Holder { kEvery, kSearching, kFinished };

// The lines between the format line and the checksum, in the order of the file. Each is written
// "KEY" and its value, which is empty or starts with a space; a file holds the lines of its
// version and its holder, each just as its writer writes it, and nothing else. A line added to
// the format is one more row here (optional, if files without it stay good).
struct LineRule {
  std::string_view key;
  int since;  // the first version with the line
  Holder holder;
  bool optional;        // a file may go without it; then its writer gives nothing
  const char* missing;  // what a file without it lacks
  std::optional<std::string> (*write)(const Checkpoint&);
  // Reads the value into the checkpoint, which holds what the lines above it gave.
  ReadProblem (*read)(std::string_view value, std::int32_t n, Checkpoint& checkpoint);
};

const LineRule kLines[] = {
    {"n", 1, Holder::kEvery, false, "no board size",
     [](const Checkpoint& c) -> std::optional<std::string> { return " " + std::to_string(c.n); },
     read_n},
    {"visits", 1, Holder::kEvery, false, "no count of row visits",
     [](const Checkpoint& c) -> std::optional<std::string> { return " " + to_decimal(c.visits); },
     read_visits},
    {"seconds", 2, Holder::kEvery, false, "no counting time",
     [](const Checkpoint& c) -> std::optional<std::string> { return seconds_value(c); },
     read_seconds},
    {"first-solution", 3, Holder::kEvery, false, "no first solution",
     [](const Checkpoint& c) -> std::optional<std::string> {
       return columns_value(c.first_solution.value_or(std::vector<Column>{}));
     },
     read_first_solution},
    {"position", 1, Holder::kSearching, false, "no position",
     [](const Checkpoint& c) -> std::optional<std::string> { return columns_value(c.position); },
     read_position},
    {"solution", 1, Holder::kFinished, false, "no solution",
     [](const Checkpoint& c) -> std::optional<std::string> {
       return columns_value(c.answer->columns);
     },
     read_solution},
    {"moves", 1, Holder::kFinished, false, "no count of moves",
     [](const Checkpoint& c) -> std::optional<std::string> {
       return " " + to_decimal(c.answer->moves);
     },
     read_moves},
};

bool holds(const LineRule& rule, int version, Holder holder) {
  return rule.since <= version && (rule.holder == Holder::kEvery || rule.holder == holder);
}

// The value after the line's key, or nothing when the line has another key.
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  const std::string_view value = line.substr(key.size());
  if (!value.empty() && value.front() != ' ') return std::nullopt;
  return value;
}

// Whose lines the file holds: the first line that only one holder has tells.
std::optional<Holder> holder_of(std::string_view line, int version) {
  for (const LineRule& rule : kLines) {
    if (rule.holder != Holder::kEvery && rule.since <= version && value_of(line, rule.key)) {
      return rule.holder;
    }
  }
  return std::nullopt;
}

// The version on the format line, when this program reads it.
std::optional<int> known_version(std::string_view text) {
  for (int version = kFirstVersion; version <= kCheckpointVersion; ++version) {
    if (text == std::to_string(version)) return version;
  }
  return std::nullopt;
}

std::string versions_read() {
  std::string text = "version" + std::string(kCheckpointVersion > kFirstVersion ? "s " : " ");
  for (int version = kFirstVersion; version <= kCheckpointVersion; ++version) {
    if (version > kFirstVersion) text += version == kCheckpointVersion ? " and " : ", ";
    text += std::to_string(version);
  }
  return text;
}

}  // namespace

WideCount most_visits(std::int32_t n) { return ~WideCount{0} / WideCount(n + 1); }

int version_for(const Checkpoint& checkpoint) { return checkpoint.first_solution ? 3 : 2; }

std::string checkpoint_text(const Checkpoint& checkpoint, std::optional<int> asked) {
  const int version = asked.value_or(version_for(checkpoint));
  const Holder holder = checkpoint.answer ? Holder::kFinished : Holder::kSearching;
  std::string text = std::string(kFormat) + std::to_string(version) + "\n";
  for (const LineRule& rule : kLines) {
    if (!holds(rule, version, holder)) continue;
    if (const std::optional<std::string> value = rule.write(checkpoint)) {
      text += std::string(rule.key) + *value + "\n";
    }
  }
  return text + std::string(kChecksumKey) + hex8(checksum(text)) + "\n";
}

namespace {

// Reads text into checkpoint, or says what is wrong with it.
ReadProblem read_text(std::string_view text, std::int32_t n, Checkpoint& checkpoint) {
  if (text.empty()) return Wrong{"is empty"};
  if (!text.starts_with(kFormat)) {
    if (std::string_view(kFormat).starts_with(text)) return Wrong{"is cut short"};
    return Wrong{"is not a queens-cluster checkpoint"};
  }
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return Wrong{"is cut short"};
  const std::string_view version_text = text.substr(kFormat.size(), first_end - kFormat.size());
  const std::optional<int> version = known_version(version_text);
  if (!version) {
    return Wrong{"is in format version \"" + shown(version_text) + "\", and this program reads " +
                 versions_read()};
  }

  // The checksum line is the last one, and nothing follows it. No other line starts with its
  // key, so its first appearance is the one.
  const std::size_t key = text.find("\n" + std::string(kChecksumKey));
  if (key == std::string_view::npos || key < first_end) return Wrong{"is cut short"};
  const std::string_view body = text.substr(0, key + 1);
  const std::string_view tail = text.substr(key + 1 + kChecksumKey.size());
  if (tail.size() < kChecksumDigits + 1) return Wrong{"is cut short"};
  if (tail.size() > kChecksumDigits + 1 || tail.back() != '\n') {
    return Wrong{"has bytes after its checksum"};
  }
  if (tail.substr(0, kChecksumDigits) != hex8(checksum(body))) {
    return Wrong{"does not match its checksum: it was changed or damaged"};
  }

  std::vector<std::string_view> lines;
  for (std::string_view rest = body.substr(first_end + 1); !rest.empty();) {
    const std::size_t end = rest.find('\n');  // the body ends with one
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  std::optional<Holder> holder;
  std::size_t next = 0;
  for (const LineRule& rule : kLines) {
    if (rule.since > *version) continue;
    if (rule.holder != Holder::kEvery && !holder) {
      holder = next < lines.size() ? holder_of(lines[next], *version) : std::nullopt;
      if (!holder) return malformed("neither a position nor a solution");
    }
    if (!holds(rule, *version, holder.value_or(Holder::kEvery))) continue;
    const std::optional<std::string_view> value =
        next < lines.size() ? value_of(lines[next], rule.key) : std::nullopt;
    if (!value) {
      if (rule.optional) continue;
      return malformed(rule.missing);
    }
    if (ReadProblem problem = rule.read(*value, n, checkpoint)) return *problem;
    ++next;
  }
  if (next != lines.size()) return malformed("lines after the last one expected");
  return std::nullopt;
}

}  // namespace

Expected<Checkpoint> read_checkpoint(std::string_view text, std::int32_t n,
                                     const std::string& file) {
  Checkpoint checkpoint;
  if (ReadProblem wrong = read_text(text, n, checkpoint)) {
    return Problem(checkpoint_refused(file, *wrong));
  }
  return checkpoint;
}
