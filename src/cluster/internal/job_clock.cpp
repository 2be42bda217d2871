/*
 * Reads the steady clock and puts the calling thread to sleep.
 */
#include "job_clock.h"

#include <thread>

JobClock::TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleep(Duration duration) { std::this_thread::sleep_for(duration); }
