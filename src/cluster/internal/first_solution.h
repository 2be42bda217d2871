#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checkpoint.h"
#include "unit.h"

// The first solution of a board as the user gives it (--first-solution): the 1-based columns of
// rows 1 to n, separated by spaces, tabs or commas, as first solutions are published. Read as
// 0-based columns, or what is wrong with it, in words for the user: not numbers, not one a row,
// a column outside 1 to n, a column taken twice, or queens on one diagonal.
std::variant<std::vector<Column>, std::string> read_first_solution(std::string_view text,
                                                                   std::int32_t n);

// Whether the search, standing at position (counted up to and including the subtree below it),
// has passed the solution already: the solution lies in what it counted, so it cannot be the
// first one still ahead.
bool passed_by(std::span<const Column> position, std::span<const Column> solution);

// The columns 1-based, separated by spaces, as the lines of queens-cluster show them.
std::string columns_text(std::span<const Column> columns);

// What is wrong with a first solution given beside a checkpoint (its file as printable() shows
// it), in words for the user: it differs from the solution a finished count found, or from the
// first solution the count was given before, or the search has passed it.
std::optional<std::string> against_checkpoint(const std::vector<Column>& given,
                                              const Checkpoint& checkpoint,
                                              const std::string& file);
