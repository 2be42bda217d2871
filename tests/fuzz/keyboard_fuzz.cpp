// Any bytes on the keyboard read, pass after pass, exactly as the model says: the same N, the
// same end of input, and the same characters left for the next pass.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "number_reading.h"
#include "support/number_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::size_t from = 0;
  // The program reads on while N is accepted; a value outside 4 to 50 or the end stops it.
  for (;;) {
    const ModelRead expected = model_read(text, from);
    const auto actual = read_number(in);
    if (actual.has_value() == expected.ended) std::abort();
    const auto position = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (static_cast<std::size_t>(position) != expected.next) std::abort();
    if (!actual) return 0;
    if (*actual != expected.value) std::abort();
    if (*actual < 4 || *actual > 50) return 0;
    from = expected.next;
  }
}
