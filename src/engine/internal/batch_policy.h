#pragma once

#include <cstddef>
#include <cstdint>

// How a search cuts its work into units and batches: pure functions of what it has counted so
// far. Only the answer's speed depends on them, never the answer.
//
// A unit is the subtree below a node of the unit row. Below the range of unit sizes, handing a
// unit out (the walk above it, copying it, pushing it into a lane) weighs against counting it;
// above it, the one batch holding the first solution, counted again to pin the solution down,
// and the one unit walked in order grow costly. How the tree's mass lies against depth changes
// with n, so the unit row follows what the batches counted: one row up when units are too
// small, one down when too large. The range spans more than one row's growth, so the row
// settles.
inline constexpr std::int64_t kFewestUnitVisits = std::int64_t{1} << 11;
inline constexpr std::int64_t kMostUnitVisits = std::int64_t{1} << 16;
// A batch's mean says little with fewer units than this.
inline constexpr std::size_t kUnitsToJudgeBy = 64;

// The unit row a search starts with, in a walk whose units may stand from row lowest to n - 2.
// The rows below the units, which the kernels count, must hold little against the work before
// the first solution, which on boards below 28 is small itself.
std::int32_t first_unit_row(std::int32_t n, std::int32_t lowest);

// The unit row after a batch of units of this row whose mean was mean_visits below each.
std::int32_t next_unit_row(std::int32_t n, std::int32_t row, std::int64_t mean_visits,
                           std::int32_t lowest);

// The visits per unit that batches are sized by, after a batch judged with mean_visits: units of
// one row differ from one part of the tree to the next, and sized by a batch of small units
// alone, the next batch could hold many times the visits meant, and every batch after it would
// wait for it to be added up. So the figure falls by at most half from one batch to the next.
std::int64_t next_unit_visits(std::int64_t mean_visits, std::int64_t before);

// Units handed to a thread at a time, with units_counted added up so far and unit_visits the
// figure above. Batches start small, so that short searches spread over every thread, and grow
// with the units counted so far, so that long searches spend little on handing them out; they
// stay short enough in time that the threads still called off after the batch holding the first
// solution waste little.
std::size_t batch_size(std::size_t units_counted, std::int64_t unit_visits);
