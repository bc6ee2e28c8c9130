// The USB scanner driver as the system folder's stand-in for the legacy
// driver: when the file found there is this very driver, it is not bound
// (forwarding to itself would never return). Runs the deliverable itself,
// loaded by path, with a settings file that names a system folder where
// libvantydll_64.so is this driver and no FTDI library is installed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VantySelfBinding, TheDriverNeverBindsItselfAsTheLegacyDriver) {
  char name[] = "/tmp/usbfwd_self_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  fs::create_symlink(VANTYDLL_PATH, folder + "/libvantydll_64.so");
  const std::string settings = folder + "/settings.conf";
  std::ofstream(settings) << "SystemLibraryFolder = " << folder << "\n";
  setenv("TESSARIGON_SETTINGS", settings.c_str(), 1);

  void* driver = dlopen(VANTYDLL_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(driver, nullptr) << dlerror();
  auto open = reinterpret_cast<int (*)()>(dlsym(driver, "VANTY_OpenChannel"));
  auto enumerate = reinterpret_cast<int (*)(int*)>(dlsym(driver, "VANTY_EnumerateAll"));
  auto end = reinterpret_cast<int (*)()>(dlsym(driver, "VANTY_End"));
  ASSERT_TRUE(open && enumerate && end);

  // No scanner of any kind opens: the legacy fallback finds only this
  // driver under the stand-in's name and gives up.
  EXPECT_EQ(open(), 118);
  EXPECT_EQ(open(), 118) << "and again, without a binding left behind";
  int count = -1;
  EXPECT_EQ(enumerate(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(end(), 0);
  fs::remove_all(folder);
}

}  // namespace
