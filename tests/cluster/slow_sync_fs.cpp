// A file system for tests: the files of a backing folder, as they are, except that every sync
// of a file or a folder takes the given number of seconds, as a parallel file system's can when
// it stalls. Usage: slow_sync_fs BACKING MOUNT SECONDS (it stays in the foreground until the
// mount is taken away, by fusermount3 -u MOUNT).
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Both are set in main() before fuse_main() starts and only read afterwards, so the callbacks,
// which libfuse may run on several threads at once, need no lock for them.
int backing = -1;
std::chrono::duration<double> sync_takes{0};

// The path below the backing folder: FUSE's paths start with "/".
const char* below(const char* path) { return path[1] == '\0' ? "." : path + 1; }

// FUSE wants 0 or a negated errno, where the system calls give -1 and set errno. Any success
// becomes 0, so calls whose count matters, such as reads and writes, do not go through here.
int result(int value) { return value < 0 ? -errno : 0; }

void* start(fuse_conn_info*, fuse_config* config) {
  // Every change is seen at once, and a file removed while open is gone from its folder.
  config->entry_timeout = 0;
  // With timeouts of zero the kernel keeps no names, attributes or failed lookups, and asks again
  // each time.
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // Otherwise libfuse would rename a file removed while open to a hidden name, which would show up
  // in listings of the folder.
  config->hard_remove = 1;
  return nullptr;
}

// An open file is asked through its descriptor, which still answers once its name is gone. By
// path, a symbolic link is described itself, not what it points to.
int get_attributes(const char* path, struct stat* status, fuse_file_info* file) {
  if (file != nullptr) return result(::fstat(static_cast<int>(file->fh), status));
  return result(::fstatat(backing, below(path), status, AT_SYMLINK_NOFOLLOW));
}

int read_link(const char* path, char* target, std::size_t size) {
  // readlinkat() writes no ending zero, so one byte is kept back for it; a target longer than size
  // - 1 is cut.
  const ssize_t length = ::readlinkat(backing, below(path), target, size - 1);
  if (length < 0) return -errno;
  target[length] = '\0';
  return 0;
}

int make_folder(const char* path, mode_t mode) {
  return result(::mkdirat(backing, below(path), mode));
}
int remove_file(const char* path) { return result(::unlinkat(backing, below(path), 0)); }
int remove_folder(const char* path) {
  return result(::unlinkat(backing, below(path), AT_REMOVEDIR));
}
// The target is stored just as given, without below(): it is text for whoever follows the link,
// and only the link itself is placed in the backing folder.
int make_link(const char* target, const char* path) {
  return result(::symlinkat(target, backing, below(path)));
}
int rename_entry(const char* from, const char* to, unsigned int flags) {
  // The flags ask for more than a plain rename, such as not replacing an existing file. renameat()
  // cannot do that, so such a request fails rather than being carried out as a plain one.
  if (flags != 0) return -EINVAL;
  return result(::renameat(backing, below(from), backing, below(to)));
}
int change_mode(const char* path, mode_t mode, fuse_file_info*) {
  return result(::fchmodat(backing, below(path), mode, 0));
}
int change_owner(const char* path, uid_t user, gid_t group, fuse_file_info*) {
  return result(::fchownat(backing, below(path), user, group, AT_SYMLINK_NOFOLLOW));
}
int truncate_file(const char* path, off_t size, fuse_file_info* file) {
  if (file != nullptr) return result(::ftruncate(static_cast<int>(file->fh), size));
  const int descriptor = ::openat(backing, below(path), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // The result is taken before the descriptor is closed, since close() may change errno.
  const int done = result(::ftruncate(descriptor, size));
  ::close(descriptor);
  return done;
}
int set_times(const char* path, const timespec times[2], fuse_file_info*) {
  return result(::utimensat(backing, below(path), times, AT_SYMLINK_NOFOLLOW));
}
int check_access(const char* path, int mask) {
  return result(::faccessat(backing, below(path), mask, 0));
}

int open_file(const char* path, fuse_file_info* file) {
  const int descriptor = ::openat(backing, below(path), file->flags | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // The descriptor stays in fh for the reads, writes and syncs of this open file, until
  // release_file() closes it.
  file->fh = static_cast<std::uint64_t>(descriptor);
  return 0;
}
int create_file(const char* path, mode_t mode, fuse_file_info* file) {
  const int descriptor = ::openat(backing, below(path), file->flags | O_CREAT | O_CLOEXEC, mode);
  if (descriptor < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(descriptor);
  return 0;
}
int read_file(const char*, char* bytes, std::size_t size, off_t at, fuse_file_info* file) {
  // pread() takes its own offset, so requests running at once on one descriptor share no file
  // position. Fewer bytes than asked for, or 0, mean the end of the file.
  const ssize_t count = ::pread(static_cast<int>(file->fh), bytes, size, at);
  return count < 0 ? -errno : static_cast<int>(count);
}
int write_file(const char*, const char* bytes, std::size_t size, off_t at, fuse_file_info* file) {
  const ssize_t count = ::pwrite(static_cast<int>(file->fh), bytes, size, at);
  return count < 0 ? -errno : static_cast<int>(count);
}
int release_file(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}
// The wait comes before the real sync and holds up only the thread serving this request. The
// second argument, which tells a data-only sync from a full one, is ignored: both wait and sync in
// full.
int sync_file(const char*, int, fuse_file_info* file) {
  std::this_thread::sleep_for(sync_takes);
  return result(::fsync(static_cast<int>(file->fh)));
}
int file_system_status(const char*, struct statvfs* status) {
  return result(::fstatvfs(backing, status));
}

int open_folder(const char* path, fuse_file_info* file) {
  const int descriptor = ::openat(backing, below(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // On success the stream owns the descriptor, and closedir() closes both. On failure it is still
  // ours to close, with errno saved first.
  DIR* folder = ::fdopendir(descriptor);
  if (folder == nullptr) {
    const int error = errno;
    ::close(descriptor);
    return -error;
  }
  // For folders fh holds a DIR pointer, not a descriptor as for files, so the folder callbacks
  // have to cast it back.
  file->fh = reinterpret_cast<std::uint64_t>(folder);
  return 0;
}
int read_folder(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file,
                fuse_readdir_flags) {
  // The offset asked for is ignored and every entry is given offset 0, which tells libfuse that
  // one call delivers the whole listing. Rewinding makes a second reading of the same open folder
  // start at its first entry again.
  DIR* folder = reinterpret_cast<DIR*>(file->fh);
  ::rewinddir(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}
int release_folder(const char*, fuse_file_info* file) {
  ::closedir(reinterpret_cast<DIR*>(file->fh));
  return 0;
}
int sync_folder(const char*, int, fuse_file_info* file) {
  std::this_thread::sleep_for(sync_takes);
  // dirfd() only lends the stream's descriptor, so it is not closed here.
  return result(::fsync(::dirfd(reinterpret_cast<DIR*>(file->fh))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: slow_sync_fs BACKING MOUNT SECONDS\n");
    return 2;
  }
  // Opened before anything is mounted, so a bad backing folder ends the program with 2 and leaves
  // no mount behind.
  backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0) {
    std::perror(argv[1]);
    return 2;
  }
  // Fractions work, such as 0.5; text that is not a number gives 0, so syncs are not delayed.
  sync_takes = std::chrono::duration<double>(std::strtod(argv[3], nullptr));
  // The braces set every operation to null, and those not filled in below stay so, which libfuse
  // takes as not offered.
  fuse_operations operations{};
  operations.init = start;
  operations.getattr = get_attributes;
  operations.readlink = read_link;
  operations.mkdir = make_folder;
  operations.unlink = remove_file;
  operations.rmdir = remove_folder;
  operations.symlink = make_link;
  operations.rename = rename_entry;
  operations.chmod = change_mode;
  operations.chown = change_owner;
  operations.truncate = truncate_file;
  operations.utimens = set_times;
  operations.access = check_access;
  operations.open = open_file;
  operations.create = create_file;
  operations.read = read_file;
  operations.write = write_file;
  operations.release = release_file;
  operations.fsync = sync_file;
  operations.statfs = file_system_status;
  operations.opendir = open_folder;
  operations.readdir = read_folder;
  operations.releasedir = release_folder;
  operations.fsyncdir = sync_folder;
  char foreground[] = "-f";
  // fuse_main() reads these as a command line: program name, mount point, and -f to stay in the
  // foreground. The count of 3 leaves out the closing null. It returns once the mount is gone, and
  // its result is the exit status.
  char* arguments[] = {argv[0], argv[2], foreground, nullptr};
  return fuse_main(3, arguments, &operations, nullptr);
}
