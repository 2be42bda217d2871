#pragma once

#include <string>
#include <vector>

// What a whole run of the program must print and return, from the model of the reading rule
// and the loop: which N each pass gets, where the run ends, and with which status. Accepted
// passes carry the report of the in-process search.
struct ExpectedRun {
  std::string output;
  int status = 0;
};

ExpectedRun expected_run(const std::vector<std::string>& args, const std::string& input);
