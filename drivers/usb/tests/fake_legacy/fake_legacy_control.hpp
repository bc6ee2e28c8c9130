// Test support of the legacy-binding tests: a temporary folder to lay
// driver files out in, and the control functions of the fake legacy driver.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tg::usb::testing {

// A folder of its own for one test, removed with it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/usbfwd_XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // An empty file stands for a library that is only looked for.
  void Touch(const std::string& name) const { std::ofstream(File(name)) << ""; }
  void Link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, File(name));
  }
  void Copy(const std::string& name, const std::string& from) const { std::filesystem::copy_file(from, File(name)); }

 private:
  std::string path_;
};

// The fake legacy driver's control functions, from the copy the binding loads.
struct FakeControl {
  void* handle = dlopen(FAKE_LEGACY_PATH, RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(handle ? dlsym(handle, name) : nullptr);
  }
  void Reset() const { Get<void (*)()>("FakeLegacy_Reset")(); }
  void SetResult(const char* name, int status) const {
    Get<void (*)(const char*, int)>("FakeLegacy_SetResult")(name, status);
  }
  void SetDeviceCount(int n) const { Get<void (*)(int)>("FakeLegacy_SetDeviceCount")(n); }
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    const int n = Get<int (*)()>("FakeLegacy_CallCount")();
    for (int i = 0; i < n; ++i) {
      char text[512];
      Get<int (*)(int, char*, int)>("FakeLegacy_Call")(i, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  // The names of the calls, without their arguments.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const std::string& c : Calls()) out.push_back(c.substr(0, c.find('(')));
    return out;
  }
};

}  // namespace tg::usb::testing
