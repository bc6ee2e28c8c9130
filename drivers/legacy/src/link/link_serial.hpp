// A serial port over termios: raw 115200 8N1, reads and writes bounded by
// poll deadlines in place of the port time-outs (200 ms between bytes and the
// link time-out for a whole read chunk or write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tg::legacy {

// The device of serial port n (1 for port code 10, 10 for port code 19): the
// machine setting LegacySerialDevice<n> (for example a USB serial adapter or
// a pseudo-terminal), else /dev/ttyS<n-1>.
std::string Link_SerialDevice(int n);

class SerialLink {
 public:
  ~SerialLink() { Close(); }
  // 0, 116 (cannot open) or 125 (cannot be set up).
  int Open(const std::string& device);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // 0, or 116 with no port open.
  int SetTimeout(uint32_t ms);
  uint32_t TimeoutMs() const { return timeoutMs_; }
  // Moves all n bytes in chunks of at most 16384; a chunk that moves nothing
  // (reading) or less than asked (writing) clears, purges and closes the
  // port and gives 110.
  int Transfer(bool reading, uint8_t* buffer, size_t n, size_t* moved);

 private:
  size_t ReadChunk(uint8_t* buffer, size_t n);
  size_t WriteChunk(const uint8_t* data, size_t n);

  int fd_ = -1;
  uint32_t timeoutMs_ = 2000;
};

}  // namespace tg::legacy
