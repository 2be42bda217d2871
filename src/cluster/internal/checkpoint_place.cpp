/*
 * Turns a checkpoint's path into an absolute folder and a last name that is not a link. Each round
 * splits the path, resolves the folder with realpath and looks at the last name by itself; a
 * link's target becomes the next round's path. The last name stays out of realpath, which fails
 * for a file that does not exist yet.
 */
#include "checkpoint_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cluster_texts.h"
#include "printable.h"

namespace {

// As many links as the system itself follows in one path before it gives up (ELOOP).
constexpr int kMostLinks = 40;

struct Split {
  std::string folder;  // "" for the current folder
  std::string name;
};

Split split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::optional<std::string> real_folder(const std::string& folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(folder.empty() ? "." : folder.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  std::string text = real.get();
  if (text.back() != '/') text += '/';
  return text;
}

std::optional<std::string> link_target(const std::string& path) {
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
  if (size < 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
  // readlink adds no terminating zero, so the length comes from its result.
  return std::string(target.data(), static_cast<std::size_t>(size));
}

}  // namespace

Expected<CheckpointPlace> checkpoint_place(const std::string& path) {
  const std::string shown = printable(path);
  Split place = split(path);
  for (int links = 0;; ++links) {
    if (place.name.empty() || place.name == "." || place.name == "..") {
      return Problem(checkpoint_is_folder(shown));
    }
    const std::optional<std::string> folder = real_folder(place.folder);
    if (!folder) {
      const int error = errno;
      const std::string named = place.folder.empty() ? "./" : place.folder;
      return Problem(cannot_keep_in(printable(named), system_reason(error)), error);
    }
    const std::string full = *folder + place.name;
    struct stat status {};
    // A name that lstat can't look at is taken as it stands, a file not made yet among them.
    if (::lstat(full.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return CheckpointPlace{*folder, place.name};
    }
    // Forty links are followed, as links runs from 0 to 39; a forty-first is refused, which also
    // ends a loop.
    if (links == kMostLinks) {
      return Problem(checkpoint_unreachable(shown, system_reason(ELOOP)), ELOOP);
    }
    const std::optional<std::string> target = link_target(full);
    if (!target) {
      const int error = errno;
      return Problem(cannot_follow(shown, system_reason(error)), error);
    }
    // A relative target starts at the link's own folder: "../b/run" found in "/scratch/" gives
    // "/scratch/../b/run", whose folder realpath resolves in the next round.
    place = split(target->starts_with('/') ? *target : *folder + *target);
  }
}
