// Loading another library by name, in place of LoadLibrary/GetProcAddress.
//
// A name is looked for first in the folder of the library that asks (found
// with dladdr from an address inside it), then by the dynamic linker's normal
// search; never in the current working folder. Libraries open with
// RTLD_NOW | RTLD_LOCAL and stay open for the life of the Module.
#pragma once

#include <string>

namespace tg::platform {

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  Module(Module&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = nullptr; }
  Module& operator=(Module&& other) noexcept;
  ~Module();

  // Opens fileName (a bare file name such as "libvantydll_64.so"). anchor is
  // any address inside the calling library, whose folder is searched first.
  // A name with a '/' is opened as the path it gives.
  static Module Open(const std::string& fileName, const void* anchor);

  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  const std::string& Path() const { return path_; }

  // Leaves the library loaded for the rest of the process (never unloaded).
  void Release() { handle_ = nullptr; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// The folder of the loaded object that contains address, with a trailing '/';
// empty when it cannot be told.
std::string Module_FolderOf(const void* address);

// Keeps the loaded object that contains address in the process for good,
// also when every library that needed it is unloaded. For libraries that keep
// process-wide state from their first load on. False when it cannot be told.
bool Module_KeepLoaded(const void* address);

// True when a file of that name exists in the folder of the caller's object.
bool Module_ExistsBeside(const std::string& fileName, const void* anchor);

}  // namespace tg::platform
