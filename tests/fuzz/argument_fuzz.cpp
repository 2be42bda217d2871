// Any bytes as the first argument convert exactly as the model says.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "number_reading.h"
#include "support/number_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An argument ends at its first NUL, as the command line hands it over.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string argument = bytes.substr(0, bytes.find('\0'));
  if (convert_argument(argument.c_str()) != model_argument(bytes)) std::abort();
  return 0;
}
