#include "threads.h"

#include <new>
#include <system_error>

#include "processor_affinity.h"

int usable_processors() {
  if (const std::optional<int> processors = affinity_processors()) return *processors;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(processors);
}

std::optional<std::thread> try_start_thread(std::function<void()> work) {
  // The standard library reports a thread it cannot create by throwing; the program's answer
  // never depends on having one, so the failure ends here.
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
