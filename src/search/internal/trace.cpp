/*
 * Both writers share one helper that adds 1 to row and column, so pushing {0, 3} prints (1,4).
 */
#include "trace.h"

#include <iostream>

namespace {

void write_line(const char* prefix, Placement placement) {
  std::cout << prefix << "(" << placement.row + 1 << "," << placement.column + 1 << ")"
            << std::endl;
}

}  // namespace

void write_push_line(Placement placement) { write_line("push: ", placement); }
void write_pop_line(Placement placement) { write_line("pop:  ", placement); }
