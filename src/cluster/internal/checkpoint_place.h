#pragma once

#include <string>
#include <variant>

// Where a checkpoint is really kept. Users link into scratch space, so a checkpoint path that is
// a symbolic link is followed, once, at the start: every write then replaces the link's target,
// never the link. The folder is absolute with every link in it resolved, and the name is
// neither a link nor a folder's name; the file itself need not exist yet.
struct CheckpointPlace {
  std::string folder;  // ends with '/'
  std::string name;
};

// Why a path can't name a checkpoint: a whole line for the user, without its line end.
struct PlaceProblem {
  std::string what;
};

std::variant<CheckpointPlace, PlaceProblem> checkpoint_place(const std::string& path);
