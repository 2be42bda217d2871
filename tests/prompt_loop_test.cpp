// The dialogue with output that fails: it stops at the first flush that finds the output lost,
// before it reads on or searches again, and says so once. The search's progress count, set to -1
// beforehand, shows whether any search ran.
#include "prompt_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "search_state.h"
#include "support/expected_text.h"

namespace {

// A device that takes so many characters and then fails, as a disk that fills up.
class FillingDevice : public std::streambuf {
 public:
  explicit FillingDevice(std::size_t capacity) : left_(capacity) {}

 protected:
  int_type overflow(int_type c) override {
    if (left_ == 0) return traits_type::eof();
    --left_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t left_;
};

TEST(PromptLoop, LostOutputStopsTheRunBeforeTheNextReadOrSearch) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    std::string input;
    std::size_t capacity;
    bool searched;
    std::string unread;
  };
  const std::size_t up_to_the_search = banner_and_prompt().size() + explanation_lines().size();
  const Case cases[] = {
      {"keyboard, nothing written", {"queens"}, "32\n32\n", 0, false, "32\n32\n"},
      {"argument, nothing written", {"queens", "32"}, "", 0, false, ""},
      {"keyboard, the report lost", {"queens"}, "8\n32\n", up_to_the_search, true, "\n32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    search_progress.store(-1);
    FillingDevice device(c.capacity);
    std::ostream out(&device);
    std::istringstream in(c.input);
    std::ostringstream err;
    const int status =
        run_prompt_loop(static_cast<int>(c.argv.size()), c.argv.data(), {in, out, err});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(search_progress.load() != -1, c.searched);
    std::string unread;
    in.clear();
    std::getline(in, unread, '\0');
    EXPECT_EQ(unread, c.unread);
    EXPECT_EQ(err.str(), "queens: could not write to standard output\n");
  }
}

// Nobody can read the output any more: the search stops, the run ends as a write would have
// ended it (the lost reader met, then status 2 with the output failed and said so), and nothing
// more is read or written.
TEST(PromptLoop, AReaderGoneStopsTheSearchAndTheRun) {
  std::ostringstream out;
  std::istringstream in("36\n8\n");
  std::ostringstream err;
  int asked = 0;
  int met = 0;
  ConsoleStreams console{in, out, err};
  console.reader_gone = [&asked] {
    ++asked;
    return true;
  };
  console.meet_lost_reader = [&met] { ++met; };
  const char* argv[] = {"queens"};
  EXPECT_EQ(run_prompt_loop(1, argv, console), 2);
  EXPECT_GE(asked, 1);
  EXPECT_EQ(met, 1);
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(out.str(), banner_and_prompt() + explanation_lines());
  EXPECT_EQ(err.str(), "queens: could not write to standard output\n");
  std::string unread;
  in.clear();
  std::getline(in, unread, '\0');
  EXPECT_EQ(unread, "\n8\n");
  EXPECT_FALSE(search_called_off);  // nothing is left to ask once the run is over
}

}  // namespace
