// A file in /tmp that a fuzz target rewrites with each input, for the
// readers that take a path; removed when the run ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

class ScratchFile {
 public:
  ScratchFile() {
    char name[] = "/tmp/tg_fuzz_file_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    path_ = name;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }

  // Replaces the content by the input and returns the path.
  const std::string& Hold(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    // An empty input comes as a null pointer, which fwrite may not be given.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) __builtin_trap();
    return path_;
  }

 private:
  std::string path_;
};

}  // namespace fuzz
