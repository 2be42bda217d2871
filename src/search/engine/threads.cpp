#include "threads.h"

#include <new>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>

#include <bit>
#elif defined(__linux__)
#include <sched.h>
#endif

int usable_processors() {
#if defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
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
