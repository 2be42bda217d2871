#pragma once

// How a rank's part of the job ends, for main to carry out once the rank's own objects have had
// their last word: with an exit status, by a stop signal (as that signal's default action ends a
// process, so that the job's ranks end alike and a shell reports 128 and its number), or by
// ending the whole job with a status, every rank of it, when a rank is gone.
struct Ending {
  enum class Way { kStatus, kSignal, kWholeJob };

  static Ending status(int status) { return {Way::kStatus, status}; }
  static Ending by_signal(int signal) { return {Way::kSignal, signal}; }
  static Ending whole_job(int status) { return {Way::kWholeJob, status}; }

  bool operator==(const Ending&) const = default;

  Way way = Way::kStatus;
  int value = 0;  // the status, or the signal
};
