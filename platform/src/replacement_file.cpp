#include "tg/platform/replacement_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

constexpr const char* kCopyMark = ".partial-";
constexpr size_t kRandomChars = 6;  // what mkostemp puts in place of XXXXXX
constexpr int kCreateAttempts = 8;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.partial-": every copy of the target begins with it.
std::string CopyPrefix(const std::string& target) { return "." + BaseName(target) + kCopyMark; }

bool IsCopyName(const char* entry, const std::string& prefix) {
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
  const char* rest = entry + prefix.size();
  if (std::strlen(rest) != kRandomChars) return false;
  for (const char* c = rest; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// Removes the copies of earlier saves of the target whose writers died: a
// live writer holds its copy's lock, so only a copy whose lock can be taken
// goes, and only while the name still stands for the file that was locked.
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

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  const std::string folder = Path_Folder(target);
  const std::string prefix = CopyPrefix(target);
  RemoveLeftCopies(folder, prefix);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const std::string stem = target.substr(0, target.size() - BaseName(target).size()) + prefix;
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
  ::close(dir);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other save mistakes it for a dead one.
  if (!renamed_) unlink(name_.c_str());
  ::close(fd_);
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
  if (fd_ < 0 || fsync(fd_) != 0 || rename(name_.c_str(), target_.c_str()) != 0) return false;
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
