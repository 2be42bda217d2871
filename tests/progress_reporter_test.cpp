// The progress line's own thread, with the timing shortened. Runs under ThreadSanitizer too.
#include "progress_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace {

// A terminal stand-in whose text the test may read while the watcher writes.
class SharedText : public std::streambuf {
 public:
  std::string text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    const std::lock_guard lock(mutex_);
    if (c != traits_type::eof()) text_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

constexpr ProgressTiming kAtOnce{std::chrono::milliseconds(0), std::chrono::milliseconds(1)};

TEST(ProgressReporter, ShowsTheCountWhileItLivesAndErasesItsLineAtItsEnd) {
  SharedText terminal;
  std::ostream out(&terminal);
  std::atomic<std::int64_t> moves{123456789};
  {
    const ProgressReporter reporter({&out, 80}, 30, moves, kAtOnce);
    // Bounded only to keep a broken build from hanging; the line shows within milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (terminal.text().find("1.2e8 moves") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      moves.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::string text = terminal.text();
  EXPECT_EQ(text.rfind("\rsearching N = 30: 1.2e8 moves, 0:00, ", 0), 0U) << text;
  // The last thing written blanks the line and leaves the cursor where it began.
  const std::size_t erased = text.rfind('\r', text.size() - 2);
  ASSERT_NE(erased, std::string::npos);
  EXPECT_EQ(text.back(), '\r');
  EXPECT_EQ(text.substr(erased + 1, text.size() - erased - 2).find_first_not_of(' '),
            std::string::npos);
}

TEST(ProgressReporter, WithoutATargetOrAThreadItDoesNothing) {
  SharedText terminal;
  std::ostream out(&terminal);
  const std::atomic<std::int64_t> moves{5};
  int asked = 0;
  const ThreadStarter refuse = [&asked](std::function<void()>) -> std::optional<std::thread> {
    ++asked;
    return std::nullopt;
  };
  { const ProgressReporter reporter({&out, 80}, 30, moves, kAtOnce, refuse); }
  { const ProgressReporter reporter({nullptr, 80}, 30, moves, kAtOnce); }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(terminal.text(), "");
}

}  // namespace
