#include "standard_output.h"

StandardOutput::StandardOutput() = default;
StandardOutput::~StandardOutput() = default;

bool standard_output_abandoned() { return false; }

void meet_abandoned_output() {}
