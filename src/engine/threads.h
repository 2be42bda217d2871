#pragma once

#include <functional>
#include <optional>
#include <thread>

// The processors this process may run on (its affinity mask), at least one.
int usable_processors();

// Starts a thread that runs work, or gives nothing when the system has no thread to give (a
// user at the limit of processes, or with too little address space for another stack). That is
// no error: callers go on with the threads they have.
std::optional<std::thread> try_start_thread(std::function<void()> work);

using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()>)>;
