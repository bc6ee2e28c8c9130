#include "tg/platform/module_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tg::platform {

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

std::string Module_FolderOf(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  if (path.empty() || path[0] != '/') {
    // The program itself is named as it was started, which may be relative
    // to a working folder left long ago; the kernel knows its real path.
    if (path != program_invocation_name) return {};
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    path.assign(exe, size_t(n));
  }
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

bool Module_KeepLoaded(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return false;
  // Taking one more handle with NODELETE pins the object that is already
  // loaded; the handle itself is never closed.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

bool Module_ExistsBeside(const std::string& fileName, const void* anchor) {
  const std::string folder = Module_FolderOf(anchor);
  return !folder.empty() && access((folder + fileName).c_str(), F_OK) == 0;
}

Module Module::Open(const std::string& fileName, const void* anchor) {
  Module m;
  if (fileName.empty()) return m;
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
  if (fileName.find('/') != std::string::npos) {
    m.handle_ = dlopen(fileName.c_str(), kFlags);
    if (m.handle_) m.path_ = fileName;
    return m;
  }
  const std::string folder = Module_FolderOf(anchor);
  if (!folder.empty()) {
    const std::string beside = folder + fileName;
    if (access(beside.c_str(), F_OK) == 0) {
      m.handle_ = dlopen(beside.c_str(), kFlags);
      if (m.handle_) {
        m.path_ = beside;
        return m;
      }
    }
  }
  // The normal search: LD_LIBRARY_PATH, the cache and the standard folders.
  // A bare name without '/' is never looked up in the working folder.
  m.handle_ = dlopen(fileName.c_str(), kFlags);
  if (m.handle_) m.path_ = fileName;
  return m;
}

void* Module::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace tg::platform
