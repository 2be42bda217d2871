#pragma once

#include "placement_stack.h"

// Trace lines, 1-based like the solution report; both prefixes are six characters wide so the
// parentheses line up. Each ends with a flushed line end.
void write_push_line(Placement placement);
void write_pop_line(Placement placement);
