// Fixtures shared by the SDK tests: a running session, buffers that free
// themselves, private temporary folders and small test images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qorvi.h"

namespace tg::sdk::test {

// A QorviBuffer released when the test ends.
struct ScopedBuffer {
  QorviBuffer b{};
  ScopedBuffer() = default;
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  ~ScopedBuffer() { Qorvi_Mem_DeleteBuffer(&b); }
  QorviBuffer* operator&() { return &b; }
  QorviBuffer* operator->() { return &b; }
};

// A ScopedBuffer with its first block (needs a session).
struct NewBuffer : ScopedBuffer {
  NewBuffer() { Qorvi_Mem_NewBuffer(&b); }
};

// A folder of its own for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Qorvi_Init before each test and Qorvi_End after it; every test seam is put
// back to its default.
class SdkSession : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A width x height image whose pixels tell their position: (x * 7 + y * 13) mod 256.
std::vector<uint8_t> PatternImage(int width, int height);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The bytes a buffer holds (its length).
std::vector<uint8_t> BufferBytes(const QorviBuffer& b);

}  // namespace tg::sdk::test
