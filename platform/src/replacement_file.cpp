#include "tg/platform/replacement_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tg::platform {
namespace {

ReplacementFile::CommitHook gCommitHook = nullptr;
bool gUnnamedAllowed = true;

constexpr const char* kCopyMark = ".partial-";
constexpr size_t kRandomChars = 6;  // what mkostemp puts in place of XXXXXX
constexpr int kCreateAttempts = 8;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.partial-": every copy of the target begins with it.
std::string CopyPrefix(const std::string& target) { return "." + BaseName(target) + kCopyMark; }

// The target's path up to the random part of a copy's name.
std::string CopyStem(const std::string& target) {
  return target.substr(0, target.size() - BaseName(target).size()) + CopyPrefix(target);
}

// A copy's name: of the target whose CopyPrefix is given, or of any target
// (".<name>.partial-" and the random part) when prefix is empty.
bool IsCopyName(const char* entry, const std::string& prefix) {
  const size_t n = std::strlen(entry);
  const size_t mark = std::strlen(kCopyMark);
  if (prefix.empty()) {
    if (n < 2 + mark + kRandomChars || entry[0] != '.') return false;
    if (std::strncmp(entry + n - kRandomChars - mark, kCopyMark, mark) != 0) return false;
  } else if (n != prefix.size() + kRandomChars || std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) {
    return false;
  }
  for (const char* c = entry + n - kRandomChars; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// Six random letters or digits, as mkostemp makes them.
std::string RandomChars() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned counter = 0;
  uint8_t bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    // Without the kernel's randomness: distinct for each call of a process.
    const auto seed = uint64_t(getpid()) * 2654435761u + ++counter * 40503u;
    for (size_t i = 0; i < kRandomChars; ++i) bytes[i] = uint8_t(seed >> (8 * i));
  }
  std::string out(kRandomChars, 'X');
  for (size_t i = 0; i < kRandomChars; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
  return out;
}

// Removes the copies whose writers died (of the target whose prefix is
// given, or of any): a live writer holds its copy's lock, so only a copy
// whose lock can be taken goes, and only while the name still stands for
// the file that was locked.
void RemoveLeftCopies(const std::string& folderPath, const std::string& prefix) {
  DIR* folder = opendir(folderPath.c_str());
  if (!folder) return;
  const int dir = dirfd(folder);
  while (const dirent* e = readdir(folder)) {
    if (!IsCopyName(e->d_name, prefix)) continue;
    const int fd = openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        File_LockNamed(dir, e->d_name, fd, AT_SYMLINK_NOFOLLOW)) {
      unlinkat(dir, e->d_name, 0);
    }
    ::close(fd);
  }
  closedir(folder);
}

}  // namespace

void ReplacementFile::SetCommitHook(CommitHook hook) { gCommitHook = hook; }

void ReplacementFile::AllowUnnamedCopies(bool allowed) { gUnnamedAllowed = allowed; }

void ReplacementFile_RemoveDeadCopies(const std::string& folder) { RemoveLeftCopies(folder, {}); }

bool File_Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool File_LockNamed(int folder, const char* name, int fd, int statFlags) {
  struct stat named {
  }, held{};
  return flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folder, name, &named, statFlags) == 0 && fstat(fd, &held) == 0 &&
         File_Same(named, held);
}

std::string Path_Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ReplacementFile::ReplacementFile(const std::string& target, ReplacementCopy copy) : target_(target) {
  const std::string folder = Path_Folder(target);
  const std::string prefix = CopyPrefix(target);
  RemoveLeftCopies(folder, prefix);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  if (copy == ReplacementCopy::Unnamed && gUnnamedAllowed) {
    // Where the filesystem has no unnamed files, or will not make one
    // here, the copy is named as any other.
    const int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && fchmod(fd, 0600) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  const std::string stem = CopyStem(target);
  for (int attempt = 0; attempt < kCreateAttempts && fd_ < 0; ++attempt) {
    name_ = stem + std::string(kRandomChars, 'X');
    const int fd = mkostemp(name_.data(), O_CLOEXEC);
    if (fd < 0) break;
    const char* entry = name_.c_str() + name_.size() - prefix.size() - kRandomChars;
    if (fchmod(fd, 0600) != 0) {
      unlinkat(dir, entry, 0);
      ::close(fd);
      break;
    }
    // Another save of the same target may have taken the new copy for a
    // dead writer's before its lock was on: it then removes it, and this
    // save makes another.
    if (File_LockNamed(dir, entry, fd, AT_SYMLINK_NOFOLLOW)) {
      fd_ = fd;
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) name_.clear();
  ::close(dir);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other save mistakes it for a dead
  // one; an unnamed copy goes with its descriptor.
  if (!renamed_ && !name_.empty()) unlink(name_.c_str());
  ::close(fd_);
}

// Gives the unnamed copy a copy's name beside the target: through its
// descriptor where this process may (AT_EMPTY_PATH), else through /proc.
bool ReplacementFile::NameUnnamedCopy() {
  const std::string stem = CopyStem(target_);
  const std::string byProc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = stem + RandomChars();
    if (linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        (errno != EEXIST && linkat(AT_FDCWD, byProc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
      name_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacementFile::Write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    p += put;
    n -= size_t(put);
  }
  return true;
}

bool ReplacementFile::Commit() {
  if (fd_ >= 0 && gCommitHook) gCommitHook();
  // Named before the rename: once the target is replaced nothing may fail.
  const std::string folder = Path_Folder(target_);
  if (fd_ < 0 || fsync(fd_) != 0) return false;
  if (name_.empty() && !NameUnnamedCopy()) return false;
  if (rename(name_.c_str(), target_.c_str()) != 0) return false;
  renamed_ = true;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReplacementFile_Write(const std::string& target, const void* data, size_t n) {
  int error = 0;
  {
    ReplacementFile file(target);
    if (file.Fd() >= 0 && file.Write(data, n) && file.Commit()) return true;
    error = errno;
  }
  errno = error;
  return false;
}

}  // namespace tg::platform
