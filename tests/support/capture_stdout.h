#pragma once

#include <functional>
#include <string>

// Runs action with std::cout writing into a string, and returns what it wrote.
std::string capture_stdout(const std::function<void()>& action);
