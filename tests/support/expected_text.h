#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Expected output, built independently of the program's own code from the texts users see.
std::string banner_and_prompt();
std::string explanation_lines();
std::string too_small(const std::string& n);
std::string too_big(const std::string& n);

// The whole report for a solution given by its 1-based columns of rows 1 to N.
std::string expected_report(const std::vector<int>& columns, std::int64_t moves);

// Banner, prompt, (echo,) explanation lines and report of one accepted pass.
std::string keyboard_pass(const std::vector<int>& columns, std::int64_t moves);
std::string argument_pass(const std::string& echo, const std::vector<int>& columns,
                          std::int64_t moves);

// The columns of the first solution for 4, 5 and 8. Inline, so they are ready before the
// case tables that include this header are.
inline const std::vector<int> kColumns4 = {2, 4, 1, 3};
inline const std::vector<int> kColumns5 = {1, 3, 5, 2, 4};
inline const std::vector<int> kColumns8 = {1, 5, 8, 6, 3, 7, 2, 4};
