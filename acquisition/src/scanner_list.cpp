#include "tg/acquisition/scanner_list.hpp"

#include <cstddef>
#include <cstring>

#include "tg/acquisition/scanner_channel.hpp"
#include "tg/common/byte_reader.hpp"
#include "vanty.h"
#include "zelkusb.h"

namespace tg::acquisition {
namespace {

// The USB library's LIBUSB_ERROR_NO_MEM (-11) as the current scanners'
// driver passes it on.
constexpr int kUsbNoMemoryStatus = ZELKUSB_USB_NEGATIVE_BASE + 11;

// Offsets in the driver's device record.
constexpr size_t kRecordSize = 10, kRecordStatus = 16, kRecordSerial = 18, kRecordModel = 34;
constexpr size_t kRecordType = 58, kRecordLabel = 62;

constexpr int kSlapWidth = kSlapFrameWidth, kSlapHeight = kSlapFrameHeight;

// A device record from the driver, zeroed before each call; the driver
// continues a walk from the id it finds in it.
struct DriverRecord {
  uint8_t bytes[kDeviceRecordBytes] = {};
  VantyDeviceRecord* ForDriver() { return reinterpret_cast<VantyDeviceRecord*>(bytes); }
  int Id() const {
    return int(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  }
  void ContinueFrom(int id) {
    std::memset(bytes, 0, sizeof bytes);
    PutU32le(bytes, uint32_t(id));
  }
};

static_assert(sizeof(VantyDeviceRecord) == kDeviceRecordBytes);
static_assert(sizeof(QorviscanDeviceInfo) == 60);
static_assert(offsetof(QorviscanDeviceInfo, width) == 4 && offsetof(QorviscanDeviceInfo, status) == 10);
static_assert(offsetof(QorviscanDeviceInfo, serial) == 12 && offsetof(QorviscanDeviceInfo, model) == 28);
static_assert(offsetof(QorviscanDeviceInfo, label) == 44 && offsetof(QorviscanDeviceInfo, type) == 56);

int FirstDevice(LibraryState& lib, DriverRecord& record) {
  const int status = Driver_Call(lib.driver.GetFirstDevice, record.ForDriver());
  RecordDriverError(lib, status);
  return status;
}

int NextDevice(LibraryState& lib, DriverRecord& record, int fromId) {
  record.ContinueFrom(fromId);
  const int status = Driver_Call(lib.driver.GetNextDevice, record.ForDriver());
  RecordDriverError(lib, status);
  return status;
}

// The list continues after the device delivered last.
void Deliver(LibraryState& lib, const DriverRecord& record, QorviscanDeviceInfo& info) {
  EnumerationState& e = lib.enumeration;
  e.started = true;
  e.lastId = record.Id();
  ++e.delivered;
  DeviceInfo_FromRecord(record.bytes, sizeof record.bytes, info);
}

// Whether the driver could not have memory for the device list: the
// current scanners' driver answers its own ZELKUSB_ERR_NO_MEMORY, the USB
// library's LIBUSB_ERROR_NO_MEM (mapped) or, for anything that failed
// inside it, VANTY_ERR_LOW_LEVEL_3.
bool DriverOutOfMemory(int status) {
  return status == ZELKUSB_ERR_NO_MEMORY || status == kUsbNoMemoryStatus || status == VANTY_ERR_LOW_LEVEL_3;
}

// What a device list call of the driver that failed means: a scanner that
// could not be described for lack of memory is no end of the list (nor
// absent), the call fails; any other failure is where the list ends.
int ListFailure(int driverStatus, int listEnd) {
  return DriverOutOfMemory(driverStatus) ? QORVISCAN_INVALID_ARGUMENT : listEnd;
}

// Walks from the first device to the active one (none chosen: the first,
// which becomes active). QORVISCAN_TIMEOUT when there is no first device,
// QORVISCAN_ROLL_OR_LIST_END when the walk ends without it,
// QORVISCAN_INVALID_ARGUMENT when the driver ran out of memory.
int FindActive(LibraryState& lib, DriverRecord& record) {
  if (const int status = FirstDevice(lib, record); status != 0) return ListFailure(status, QORVISCAN_TIMEOUT);
  int& active = lib.channel.activeScannerId;
  if (active == kNoScanner) active = record.Id();
  for (int steps = 1; record.Id() != active; ++steps) {
    const int previous = record.Id();
    if (steps >= kMaxListedScanners) return QORVISCAN_ROLL_OR_LIST_END;
    if (const int status = NextDevice(lib, record, previous); status != 0)
      return ListFailure(status, QORVISCAN_ROLL_OR_LIST_END);
    if (record.Id() == previous) return QORVISCAN_ROLL_OR_LIST_END;
  }
  return QORVISCAN_OK;
}

int SlapDeviceInfo(LibraryState& lib, QorviscanDeviceInfo& info) {
  uint8_t memory[kUserMemoryBytes] = {};
  if (!lib.slap || lib.slap->ReadUserMemory(memory) != 0) return QORVISCAN_CHANNEL_FAILED;
  DeviceInfo_Slap(memory, info);
  return QORVISCAN_OK;
}

}  // namespace

bool DeviceInfo_FromRecord(const uint8_t* record, size_t size, QorviscanDeviceInfo& info) {
  if (size < kDeviceRecordBytes) return false;
  ByteReader r(record, size);
  QorviscanDeviceInfo out = {};
  r.I32le(out.scannerId);
  r.Seek(kRecordSize);
  r.U16le(out.width);
  r.U16le(out.height);
  r.U16le(out.resolution);
  r.Seek(kRecordStatus);
  r.U16le(out.status);
  r.Seek(kRecordSerial);
  r.Bytes(out.serial, sizeof out.serial);
  r.Seek(kRecordModel);
  r.Bytes(out.model, sizeof out.model);
  r.Seek(kRecordType);
  r.Bytes(out.type, sizeof out.type);
  r.Seek(kRecordLabel);
  r.Bytes(out.label, sizeof out.label);
  if (!r.Ok()) return false;
  // The driver's text may fill its field: the model name ends within it.
  out.model[sizeof out.model - 1] = '\0';
  info = out;
  return true;
}

void DeviceInfo_Slap(const uint8_t memory[kUserMemoryBytes], QorviscanDeviceInfo& info) {
  info.scannerId = kSlapScannerId;
  info.width = uint16_t(kSlapWidth);
  info.height = uint16_t(kSlapHeight);
  info.resolution = uint16_t(kSlapResolution);
  std::memcpy(info.serial, memory, sizeof info.serial);
  // The text and zeros up to the end of the field.
  std::memset(info.model, 0, sizeof info.model);
  std::strncpy(info.model, kSlapModelText, sizeof info.model - 1);
}

int EnumerateScanners(LibraryState& lib, int* count) {
  if (!count) return QORVISCAN_INVALID_ARGUMENT;
  *count = 0;
  if (IsSlapScanner(lib)) return QORVISCAN_NOT_SUPPORTED;
  const int bound = RebindScanner(lib);
  if (bound != QORVISCAN_OK) return bound;
  lib.enumeration = {};
  const int status = Driver_Call(lib.driver.EnumerateAll, count);
  if (status == 0) return QORVISCAN_OK;
  RecordDriverError(lib, status);
  return QORVISCAN_DRIVER_INCOMPLETE;
}

int GetNextScanner(LibraryState& lib, QorviscanDeviceInfo* info) {
  if (!info) return QORVISCAN_INVALID_ARGUMENT;
  if (IsSlapScanner(lib)) return QORVISCAN_NOT_SUPPORTED;
  const int bound = RebindScanner(lib);
  if (bound != QORVISCAN_OK) return bound;
  EnumerationState& e = lib.enumeration;
  DriverRecord record;
  if (!e.started) {
    if (const int status = FirstDevice(lib, record); status != 0)
      return ListFailure(status, QORVISCAN_ROLL_OR_LIST_END);
    if (lib.channel.activeScannerId == kNoScanner) lib.channel.activeScannerId = record.Id();
  } else {
    // A driver that names the last device again, or a list without end,
    // would keep a caller's loop going for ever.
    if (e.delivered >= kMaxListedScanners) return QORVISCAN_ROLL_OR_LIST_END;
    if (const int status = NextDevice(lib, record, e.lastId); status != 0)
      return ListFailure(status, QORVISCAN_ROLL_OR_LIST_END);
    if (record.Id() == e.lastId) return QORVISCAN_ROLL_OR_LIST_END;
  }
  Deliver(lib, record, *info);
  return QORVISCAN_OK;
}

int GetActiveDeviceInfo(LibraryState& lib, QorviscanDeviceInfo* info) {
  if (!info) return QORVISCAN_INVALID_ARGUMENT;
  if (IsSlapScanner(lib)) return SlapDeviceInfo(lib, *info);
  const int bound = RebindScanner(lib);
  if (bound != QORVISCAN_OK) return bound;
  DriverRecord record;
  const int status = FindActive(lib, record);
  if (status != QORVISCAN_OK) return status;
  lib.enumeration.delivered = 0;
  Deliver(lib, record, *info);
  return QORVISCAN_OK;
}

int SetActiveScanner(LibraryState& lib, int id) {
  if (id < 0) id = kNoScanner;
  const int active = lib.channel.activeScannerId;
  if (id != active && (id == kSlapScannerId || active == kSlapScannerId)) {
    // The slap scanner is served without the driver: a switch to it or from
    // it ends what the other had bound (the driver session, or the slap
    // scanner's libraries), and the next operation binds what the new one
    // needs.
    UnbindScanner(lib);
  } else if (id != active) {
    const int bound = RebindScanner(lib);
    if (bound != QORVISCAN_OK) return bound;
  }
  if (id == kSlapScannerId) {
    lib.settings.fakeDetection = false;
    lib.channel.previewMode = QORVISCAN_PREVIEW_FULL;
  }
  lib.channel.activeScannerId = id;
  return QORVISCAN_OK;
}

}  // namespace tg::acquisition
