#include "output_check.h"

#include "exit_status.h"
#include "texts.h"

bool flushed(std::ostream& out) {
  out.flush();
  return !out.fail();
}

int status_after_output(int status, std::ostream& out, std::ostream& err) {
  const bool failure_said = status == kStatusFailure && !out.fail();
  if (flushed(out)) return status;
  if (!failure_said) err << kOutputFailure << std::flush;
  return kStatusFailure;
}
