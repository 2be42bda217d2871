#pragma once

#include <string>

#include "problem.h"

// Where a checkpoint is really kept. Users link into scratch space, so a checkpoint path that is
// a symbolic link is followed, once, at the start: every write then replaces the link's target,
// never the link. The folder is absolute with every link in it resolved, and the name is
// neither a link nor a folder's name; the file itself need not exist yet.
struct CheckpointPlace {
  std::string folder;  // ends with '/'
  std::string name;
};

// The place of the checkpoint at path, or why the path can't name one.
Expected<CheckpointPlace> checkpoint_place(const std::string& path);
