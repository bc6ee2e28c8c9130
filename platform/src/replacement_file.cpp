#include "tg/platform/replacement_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tg::platform {
namespace {

ReplacementFile::CommitHook gCommitHook = nullptr;

}  // namespace

void ReplacementFile::SetCommitHook(CommitHook hook) { gCommitHook = hook; }

std::string Path_Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ReplacementFile::ReplacementFile(const std::string& target) : target_(target), name_(target + ".XXXXXX") {
  fd_ = mkostemp(name_.data(), O_CLOEXEC);
  if (fd_ >= 0 && fchmod(fd_, 0600) != 0) {
    ::close(fd_);
    unlink(name_.c_str());
    fd_ = -1;
  }
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!renamed_ && fd_ >= 0) unlink(name_.c_str());
}

bool ReplacementFile::write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= size_t(put);
  }
  return true;
}

bool ReplacementFile::commit() {
  if (fd_ >= 0 && gCommitHook) gCommitHook();
  if (fd_ < 0 || fsync(fd_) != 0 || rename(name_.c_str(), target_.c_str()) != 0) return false;
  renamed_ = true;
  const int dir = open(Path_Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace tg::platform
