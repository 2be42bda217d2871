#pragma once

#include <chrono>
#include <string>

// Counts as short as a glance needs: 1234, 1.2e11.
std::string short_count(double count);

// Elapsed time as M:SS, or H:MM:SS from an hour on.
std::string clock_time(std::chrono::seconds elapsed);
