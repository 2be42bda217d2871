/*
 * Folds a stream's lasting failure state into the run's exit status.
 */
#include "output_check.h"

#include "common_texts.h"
#include "exit_status.h"
#include "texts.h"

bool flushed(std::ostream& out) {
  out.flush();
  return !out.fail();
}

int status_after_output(int status, std::ostream& out, std::ostream& err) {
  // The flush comes first, so it runs whatever the status.
  if (flushed(out) || status == kStatusFailure || status == kStatusInternalError) return status;
  err << kProgramPrefix << kOutputFailure << "\n" << std::flush;
  return kStatusFailure;
}
