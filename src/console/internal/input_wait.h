#pragma once

// Waits until standard input's descriptor has something to say, when the platform can wait for
// it: data, its end, or an error for the read. False when it cannot.
bool wait_for_input();
