// Firmware and user-interface uploads, and the firmware restart. Uploads
// travel with the CRC-32 of the whole message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb {
namespace {

// The most data one upload request can carry: a larger upload would arrive
// cut, so it is refused before anything is sent.
constexpr uint64_t kMaxUploadData = kMaxRequestPayload - kUploadHeaderSize;

bool FitsOneUpload(uint64_t length) {
  // Every oversized upload, whether from a file or a buffer, is logged here before being refused.
  if (length <= kMaxUploadData) return true;
  ZELK_LOG(kError, "Upload of %llu bytes exceeds maximum value %llu", static_cast<unsigned long long>(length),
           static_cast<unsigned long long>(kMaxUploadData));
  return false;
}

int UploadData(UsbLink* link, uint16_t kind, const uint8_t* data, uint64_t length) {
  if (!FitsOneUpload(length)) return ZELKUSB_ERR_ARGUMENT;
  std::vector<uint8_t> request;
  try {
    // An allocation failure becomes ZELKUSB_ERR_NO_MEMORY instead of an exception.
    request.resize(kUploadHeaderSize + length);
  } catch (const std::bad_alloc&) {
    return ZELKUSB_ERR_NO_MEMORY;
  }
  PutU16le(request.data(), kind);
  // Layout: kind u16le at 0, data length u32le at kUploadLengthOffset, data from
  // kUploadHeaderSize; withCrc asks Command_Run to add the message CRC.
  PutU32le(request.data() + kUploadLengthOffset, static_cast<uint32_t>(length));
  // With no data nothing is copied, so data may be null, as the restart passes it.
  if (length > 0) std::memcpy(request.data() + kUploadHeaderSize, data, length);
  return Command_Run(link, kCmdUpload, request, {}, /*withCrc=*/true);
}

int UploadBuffer(UsbLink* link, uint16_t kind, const uint8_t* data, int length) {
  // A negative length is refused, and a null data pointer is allowed only with zero length.
  if (length < 0 || (length > 0 && !data)) return ZELKUSB_ERR_ARGUMENT;
  return UploadData(link, kind, data, static_cast<uint64_t>(length));
}

class FileDescriptor {
 public:
  // Takes ownership of fd; a negative value, as from a failed open, is never closed.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is deleted so each descriptor is closed exactly once.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly data.size() bytes; false on an error or an early end.
bool ReadWhole(int fd, std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    // An interrupted read is retried; a return of 0 means the file ended before data.size() bytes,
    // for example if it shrank after fstat.
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int UploadFile(UsbLink* link, const char* path) {
  if (!path) return ZELKUSB_ERR_ARGUMENT;
  // The descriptor is closed when UploadFile returns, on every path; O_CLOEXEC keeps it from being
  // inherited across exec.
  const FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // A failed open, a failed fstat and a negative size all give the same error and log line.
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || st.st_size < 0) {
    ZELK_LOG(kError, "Unable to open firmware file");
    return ZELKUSB_ERR_FILE;
  }
  // The size is checked before allocating, so a file too big for one upload is never read.
  if (!FitsOneUpload(static_cast<uint64_t>(st.st_size))) return ZELKUSB_ERR_ARGUMENT;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return ZELKUSB_ERR_NO_MEMORY;
  }
  if (!ReadWhole(fd.Get(), data)) {
    ZELK_LOG(kError, "Unable to read firmware file");
    return ZELKUSB_ERR_FILE;
  }
  // File uploads always go as firmware; GUI uploads exist only from a buffer.
  return UploadData(link, kUploadFirmware, data.data(), data.size());
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

extern "C" ZELKUSB_API int ZELKUSB_UploadFirmwareFile(UsbLink* link, const char* path) {
  return Boundary_Run([&] { return tg::usb::UploadFile(link, path); });
}

extern "C" ZELKUSB_API int ZELKUSB_UploadFirmwareBuff(UsbLink* link, const uint8_t* data, int length) {
  return Boundary_Run([&] { return tg::usb::UploadBuffer(link, tg::usb::kUploadFirmware, data, length); });
}

extern "C" ZELKUSB_API int ZELKUSB_UploadNewGUI(UsbLink* link, const uint8_t* data, int length) {
  return Boundary_Run([&] { return tg::usb::UploadBuffer(link, tg::usb::kUploadGui, data, length); });
}

extern "C" ZELKUSB_API int ZELKUSB_RestartFirmware(UsbLink* link) {
  // The restart is an upload of kind kUploadRestart with no data.
  return Boundary_Run([&] { return tg::usb::UploadData(link, tg::usb::kUploadRestart, nullptr, 0); });
}
