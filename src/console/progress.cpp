#include "progress.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// The last column stays empty: a line that reaches it wraps at once on some terminals, and the
// return to the start of the row would then miss the line's row.
constexpr int kColumnsLeftFree = 1;

constexpr auto kRewriteEvery = std::chrono::milliseconds(250);
constexpr std::string_view kMore = " ...";

constexpr std::string_view kClearToEndOfScreen = "\x1b[J";

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, int terminal_width, std::int32_t n,
                           Clock::time_point start, Clock::duration first_shown, Clearing clearing)
    : out_(out),
      n_(n),
      start_(start),
      first_shown_(first_shown),
      clearing_(clearing),
      last_shown_(start) {
  fit(terminal_width);
}

void ProgressLine::fit(int terminal_width) {
  room_ = terminal_width > kColumnsLeftFree
              ? static_cast<std::size_t>(terminal_width - kColumnsLeftFree)
              : 0;
}

std::string ProgressLine::text(Clock::time_point now, std::int64_t moves,
                               const std::vector<std::int32_t>& position) const {
  const std::chrono::duration<double> since_last = now - last_shown_;
  const double rate =
      since_last.count() > 0 ? static_cast<double>(moves - last_moves_) / since_last.count() : 0;
  std::string line = "searching N = " + std::to_string(n_) + ": ";
  line += short_count(static_cast<double>(moves));
  line += " moves, ";
  line += clock_time(std::chrono::duration_cast<std::chrono::seconds>(now - start_));
  line += ", ";
  line += short_count(rate);
  line += " moves/s";
  // As many columns as fit, 1-based like every coordinate the program shows: all of them, or
  // as many as fit with " ..." after them, or none.
  const std::string before = ", at";
  std::string at = before;
  std::size_t with_more = 0;  // the length of `at` that still leaves room for " ..."
  for (const std::int32_t column : position) {
    at += " " + std::to_string(column + 1);
    if (line.size() + at.size() + kMore.size() <= room_) with_more = at.size();
  }
  if (!position.empty() && line.size() + at.size() <= room_) {
    line += at;
  } else if (with_more > 0) {
    line += at.substr(0, with_more) + std::string(kMore);
  }
  if (line.size() > room_) line.resize(room_);
  return line;
}

void ProgressLine::update(Clock::time_point now, std::int64_t moves,
                          const std::vector<std::int32_t>& position) {
  if (due(now)) draw(now, moves, position);
}

bool ProgressLine::due(Clock::time_point now) const {
  if (now - start_ < first_shown_) return false;
  return !shown_ || now - last_shown_ >= kRewriteEvery;
}

void ProgressLine::draw(Clock::time_point now, std::int64_t moves,
                        const std::vector<std::int32_t>& position) {
  const std::string line = text(now, moves, position);
  std::string written = "\r" + line;
  if (clearing_ == Clearing::to_end_of_screen) {
    written += kClearToEndOfScreen;
  } else {
    // Blanks cover what a longer line before left behind, up to the room there is now: a line
    // drawn on a wider terminal has been cut or wrapped by it already.
    const std::size_t covered = std::min(shown_length_, room_);
    if (covered > line.size()) written.append(covered - line.size(), ' ');
  }
  written += '\r';
  out_ << written;
  // Written in part, the new line may stand over what is left of the one before.
  shown_length_ = passed_on() ? line.size() : std::max(shown_length_, line.size());
  shown_ = true;
  last_shown_ = now;
  last_moves_ = moves;
}

void ProgressLine::erase() {
  if (!shown_) return;
  // With no string to allocate: the erasing must work when memory has run out.
  out_ << '\r';
  if (clearing_ == Clearing::to_end_of_screen) {
    out_ << kClearToEndOfScreen;
  } else {
    std::fill_n(std::ostreambuf_iterator<char>(out_), std::min(shown_length_, room_), ' ');
    out_ << '\r';
  }
  if (passed_on()) forget();
}

void ProgressLine::forget() {
  shown_ = false;
  shown_length_ = 0;
}

bool ProgressLine::passed_on() {
  // Synced even when the stream has failed, so that its device drops what it still holds; and
  // made good again, so that the next write is tried afresh.
  const bool whole = out_.rdbuf()->pubsync() == 0 && !out_.fail();
  out_.clear();
  return whole;
}
