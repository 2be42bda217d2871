// docs/cluster.md's table of every line queens-cluster writes on standard error, and the status
// each leaves, read from the page and compared, row by row, with what the program's own texts
// (cluster_texts.h, common_texts.h, progress_log.h) and statuses (exit_status.h) make of the
// table's placeholders: a line changed in one and not the other fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cluster_texts.h"
#include "common_texts.h"
#include "count_estimate.h"
#include "exit_status.h"
#include "progress_log.h"

namespace {

// One row of the table cut down to what is compared: the line, without its backquotes, and the
// status. Both the page reader and the program's own list produce these, so the check comes down
// to comparing two vectors of rows position by position.
struct Row {
  std::string line;
  std::string status;

  // Both strings must match exactly, so a different space or capital inside a cell counts as a
  // difference.
  bool operator==(const Row&) const = default;
};

// GoogleTest picks this up to print a row when a comparison fails. It writes table form with the
// first and last cells only, the two that are read from the page.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "| `" << row.line << "` | " << row.status << " |";
}

// The numbers in these status texts come from the program's constants, so a changed exit status
// changes the text expected of the page.
const std::string kFailure = std::to_string(kClusterFailure);
const std::string kGoesOn = "none: the job goes on";
const std::string kWholeJob = std::to_string(kClusterFailure) + ", the whole job (MPI_Abort)";
const std::string kWithReport = "0, after the report";
// SIGTERM's status comes before SIGINT's, and the page has to name them in the same order.
const std::string kBySignal = "ends by SIGNAL: " + std::to_string(stopped_status(SIGTERM)) +
                              " or " + std::to_string(stopped_status(SIGINT));

// Rows read from the page have lost their line end to getline, so a text of the program that
// carries one must lose it too. Only one is taken off, and the empty check matters because back()
// on an empty string is undefined.
std::string without_line_end(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The share of a count given its first solution, as its progress line says it: 372 of some
// 1000 row visits counted, at 1 a second.
std::string share_of_work() {
  WorkEstimate estimate;
  estimate.visits = 1000;
  estimate.visits_95 = {990, 1010};
  // The comma and space belong to the text handed over as the last argument of progress_log_line,
  // not to what WorkShare returns.
  return ", " + WorkShare(estimate).text(372, 1);
}

// Every line, its words in capitals where the table puts a placeholder, in the table's order.
std::vector<Row> lines_of_the_program() {
  // Columns count from 0 here but from 1 in the printed line, so 0, 2, 4 reads as "at 1 3 5".
  const std::vector<Column> position{0, 2, 4};
  // Order matters, since rows are paired by index: a line added here but not to the page shifts
  // every later pair. The status beside each line is stated by this list, not found by running the
  // program, so it must be kept in step with the code that exits.
  return {
      {usage_mistake(kNMissing), kFailure},
      {usage_mistake(bad_n("TEXT")), kFailure},
      {usage_mistake(second_n("TEXT")), kFailure},
      {usage_mistake(unknown_option("TEXT")), kFailure},
      {usage_mistake(value_missing("OPTION")), kFailure},
      {usage_mistake(kFileNameMissing), kFailure},
      {usage_mistake(bad_threads("TEXT")), kFailure},
      {usage_mistake(bad_seconds("OPTION", "TEXT")), kFailure},
      {usage_mistake(too_few_seconds("OPTION", "LEAST", "TEXT")), kFailure},
      {usage_mistake(bad_number("OPTION", "RANGE", "TEXT")), kFailure},
      {usage_mistake(goes_with("OPTION")), kFailure},
      {mpi_init_failed(17), kFailure},
      {thread_level_too_low("MPI_THREAD_SINGLE", "MPI_THREAD_FUNNELED"), kFailure},
      {line(std::string(kIgnoredSettingStart) + "VALUE" + kIgnoredSettingMiddle + "NAMES" +
            kIgnoredSettingEnd),
       kGoesOn},
      {checkpoint_refused("FILE", "WHAT"), kFailure},
      {cannot_keep_in("FOLDER", "REASON"), kFailure},
      {checkpoint_is_folder("FILE"), kFailure},
      {checkpoint_not_regular("FILE"), kFailure},
      {checkpoint_unreachable("FILE", "REASON"), kFailure},
      {cannot_follow("FILE", "REASON"), kFailure},
      {cannot_read("FILE", "REASON"), kFailure},
      {checkpoint_too_large("FILE"), kFailure},
      {cannot_lock("FILE", "REASON"), kFailure},
      {checkpoint_in_use("FILE"), kFailure},
      {line(first_solution_unreadable(8, "TEXT")), kFailure},
      {line(first_solution_length(7, 8)), kFailure},
      {line(first_solution_outside("TEXT", 3, 8)), kFailure},
      {line(first_solution_twice(5, 2, 6)), kFailure},
      {line(first_solution_attack(2, 3)), kFailure},
      {line(first_solution_not_held("FILE", "COLUMNS")), kFailure},
      {line(first_solution_not_kept("FILE", "COLUMNS")), kFailure},
      {line(first_solution_passed("FILE", "COLUMNS")), kFailure},
      {estimate_checkpoint_missing("FILE"), kFailure},
      {estimate_needs_first_solution(46), kFailure},
      {not_the_first_solution(8), kFailure},
      {write_failed("STEP", "FILE", "REASON"), kFailure},
      {folder_sync_failed("FILE", "REASON"), kFailure},
      {resuming("FILE", "WHERE"), kGoesOn},
      {bound_ranks("HOST", 2, 4, 0), kGoesOn},
      {bound_ranks("HOST", 2, 4, 1), kGoesOn},
      {bound_ranks("HOST", 2, 4, 3), kGoesOn},
      {without_line_end(progress_log_line(46, 123456789012345, std::chrono::seconds(3725), 2.5e9, 4,
                                          64, position)),
       kGoesOn},
      {without_line_end(
           progress_log_line(8, 981, std::chrono::seconds(1), 981, 1, 1, std::vector<Column>{})),
       kGoesOn},
      {without_line_end(progress_log_line(46, 123456789012345, std::chrono::seconds(3725), 2.5e9, 4,
                                          64, position, share_of_work())),
       kGoesOn},
      {line(first_solution_differs("COLUMNS", "COLUMNS")), kWithReport},
      {line(visits_outside_estimate(123456789012, "LOW to HIGH")), kWithReport},
      {counting_on(write_failed("STEP", "FILE", "REASON"), 20), kGoesOn},
      {folder_gone(write_failed("STEP", "FILE", "REASON"), "H:MM:SS"), kFailure},
      {checkpoint_moved("FILE", "PATH"), kGoesOn},
      {checkpoint_moved("FILE", std::nullopt), kGoesOn},
      {visits_overflow(46), kFailure},
      {checkpoint_untrue("FILE"), kFailure},
      {internal_error(46), std::to_string(kClusterInternalError)},
      {output_failure(), kFailure},
      {stopped("SIGNAL", "FILE", "WHERE"), kBySignal},
      {stopped_unwritten("SIGNAL", "FILE", "REASON"), kFailure},
      {stopped_without_checkpoint("SIGNAL"), kBySignal},
      {ending_the_job(silent_rank(3, 120)), kWholeJob},
      {ending_the_job(silent_rank(0, 180)), kWholeJob},
      {out_of_reach(3, "MPI_ERROR"), kWholeJob},
      {mpi_failed("MPI_ERROR"), kWholeJob},
  };
}

// Strips spaces only, so a tab stays. For "  ab " the first kept index is 2 and the last is 3,
// which gives a length of 3 - 2 + 1 = 2.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A cell of nothing but spaces has no first character to keep, and substr would throw if given
  // npos as its start.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the table under the heading: its first cell, the line in backquotes, and its last,
// the status.
std::vector<Row> lines_of_the_page() {
  // A page that cannot be opened yields no lines, hence no rows, and the test reports that as a
  // missing table.
  std::ifstream page(QUEENS_SOURCE_DIR "/docs/cluster.md");
  std::string text;
  bool under_heading = false;
  bool past_header = false;
  std::vector<Row> rows;
  while (std::getline(page, text)) {
    // Each second-level heading decides afresh, so the next one ends the section, while a "### "
    // heading does not match and leaves it open. The heading's text must match to the letter.
    if (text.starts_with("## ")) under_heading = text == "## Every line it writes";
    if (!under_heading || !text.starts_with("|")) continue;
    // Table lines up to and including the dashed separator are skipped. The flag is not reset, so
    // the section is read as holding a single table.
    if (!past_header) {
      past_header = text.starts_with("| ---") || text.starts_with("|---");
      continue;
    }
    // The first cell lies between the bar at 0 and the next one, so a bar inside the line itself
    // would cut it short. In "| `a` | 2 |" the next bar is at 6, and the five characters from 1
    // trim to the backquoted a.
    const std::string first = trimmed(text.substr(1, text.find('|', 1) - 1));
    // The search starts one before the closing bar to find the bar that opens the last cell. With
    // 11 characters in "| `a` | 2 |" it starts at 9 and finds 6, leaving three characters from 7.
    // The row must end in its bar, with nothing after it.
    const std::string last = trimmed(text.substr(
        text.rfind('|', text.size() - 2) + 1, text.size() - text.rfind('|', text.size() - 2) - 2));
    // A cell without backquotes is kept under a telling prefix, so it fails the comparison instead
    // of vanishing and shifting the rows after it. The size check stops a lone backquote from
    // passing as both the opening and the closing one.
    rows.push_back({first.size() >= 2 && first.front() == '`' && first.back() == '`'
                        ? first.substr(1, first.size() - 2)
                        : "not in backquotes: " + first,
                    last});
  }
  return rows;
}

TEST(ClusterLines, TheTableOfTheClusterGuideIsEveryLineTheProgramWrites) {
  const std::vector<Row> page = lines_of_the_page();
  const std::vector<Row> program = lines_of_the_program();
  // This does not stop the test, so an empty page still goes on to list each missing row.
  EXPECT_FALSE(page.empty()) << "no table under \"## Every line it writes\" in docs/cluster.md";
  // Running to the longer of the two lists reports surplus rows on either side, and the checks on
  // i keep the shorter one from being read past its end.
  for (std::size_t i = 0; i < std::max(page.size(), program.size()); ++i) {
    if (i >= page.size()) {
      ADD_FAILURE() << "row " << i + 1 << " is missing from the page: " << program[i];
    } else if (i >= program.size()) {
      ADD_FAILURE() << "row " << i + 1 << " of the page is no line of the program: " << page[i];
    } else {
      EXPECT_EQ(page[i], program[i]) << "row " << i + 1;
    }
  }
  // After any mismatch the whole expected table is printed in order, which is easier to set
  // against the page than separate row failures.
  if (HasFailure()) {
    std::cout << "The table as the program has it:\n";
    for (const Row& row : program) std::cout << row << "\n";
  }
}

}  // namespace
