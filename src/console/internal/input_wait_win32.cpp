#include "input_wait.h"

// Windows' standard input has no non-blocking mode to wait out.
bool wait_for_input() { return false; }
