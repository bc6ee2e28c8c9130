/*
 * Reads a whole file into a byte vector in chunks of up to 1 MiB, refusing files over the limit.
 * It tells apart open failure, lack of memory, oversize, read errors and empty files.
 */
#include "tg/sdk/images/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace tg::sdk {
namespace {

constexpr size_t kReadChunk = 1 << 20;

}  // namespace

ReadResult File_ReadAll(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return errno == ENOMEM ? ReadResult::NoMemory : ReadResult::CannotOpen;
  for (;;) {
    const size_t before = bytes.size();
    // One byte beyond the limit is requested, so reaching it proves the file too large: with limit
    // 10, a 10-byte file reads 10 of 11 bytes and ends Ok.
    const size_t chunk = std::min(kReadChunk, limit + 1 - before);
    bytes.resize(before + chunk);
    const size_t got = std::fread(bytes.data() + before, 1, chunk, f.get());
    bytes.resize(before + got);
    if (bytes.size() > limit) return ReadResult::TooLarge;
    if (got < chunk) break;
  }
  if (std::ferror(f.get())) return ReadResult::ReadError;
  return bytes.empty() ? ReadResult::Empty : ReadResult::Ok;
}

}  // namespace tg::sdk
