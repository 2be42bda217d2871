#include "output_check.h"

#include "texts.h"

int status_after_output(int status, std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return status;
  err << kOutputFailure << std::flush;
  return 2;
}
