#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "unit.h"

// Where a search under way stands, for readers on other threads: the columns of the first rows
// of the latest unit added up in search order. The rows and their order show how far through
// the lexicographic order of the first rows the search has come.
class SearchPosition {
 public:
  void set(std::span<const Column> columns) {
    const std::lock_guard lock(mutex_);
    rows_ = columns.size();
    for (std::size_t row = 0; row < rows_; ++row) columns_[row] = columns[row];
  }

  void clear() { set({}); }

  // Columns counted from 0, of rows 0 up; none before the first unit is added up.
  std::vector<std::int32_t> columns() const {
    const std::lock_guard lock(mutex_);
    return {columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(rows_)};
  }

 private:
  mutable std::mutex mutex_;
  Columns columns_{};
  std::size_t rows_ = 0;
};
