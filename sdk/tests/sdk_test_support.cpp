/*
 * Implements the shared test fixtures. TempFolder makes a directory for each test, named from the
 * process id, a process-wide counter and the running test's name, and removes it on destruction.
 * SdkSession opens a session before each test; afterwards it ends any session still open and
 * resets the acquisition port, heap and version-probe search folders. The rest are helpers: a
 * position-encoding pattern image, whole-file reads and writes, and copying a buffer's bytes.
 */
#include "sdk_test_support.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "tg/platform/version_probe.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/storage_block.hpp"

namespace tg::sdk::test {
namespace {
// The counter keeps folder names distinct within one process, even for two TempFolders made in the
// same test.
std::atomic<int> gFolders{0};
}

TempFolder::TempFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, so the name ends in "x".
  folder_ = std::filesystem::temp_directory_path() / ("tg_sdk_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(gFolders++) + "_" + (info ? info->name() : "x"));
  std::filesystem::create_directories(folder_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind silently.
  std::filesystem::remove_all(folder_, ec);
}

void SdkSession::SetUp() { ASSERT_EQ(Qorvi_Init(), QORVI_OK); }

void SdkSession::TearDown() {
  // Tests may already have ended the session themselves, and a second Qorvi_End would answer
  // QORVI_NOT_INITIALISED, so it is only called while still initialised.
  if (Sdk_State().initialised) Qorvi_End();
  Acquisition_SetPort(nullptr);
  Sdk_SetHeap(nullptr);
  platform::VersionProbe_SetSearchFolders({});
}

std::vector<uint8_t> PatternImage(int width, int height) {
  std::vector<uint8_t> image(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    // For example, pixel (1, 0) is 7, pixel (0, 1) is 13, and pixel (37, 0) is 259 & 0xFF = 3.
    for (int x = 0; x < width; ++x) image[size_t(y) * width + x] = uint8_t((x * 7 + y * 13) & 0xFF);
  }
  return image;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> BufferBytes(const QorviBuffer& b) {
  const BufferData d = Buffer_Data(b);
  if (!d || b.length <= 0) return {};
  return std::vector<uint8_t>(d.data, d.data + b.length);
}

}  // namespace tg::sdk::test
