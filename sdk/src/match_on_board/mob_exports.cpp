// The exported match-on-board commands: each export packs its arguments for
// QORVISCAN_MOB inside an InitScanner / ReleaseScanner bracket and unpacks
// the reply. The acquisition library of this system answers every command
// 124 (not supported).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "qorvi.h"
#include "tg/common/byte_reader.hpp"
#include "tg/common/mob_commands.hpp"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/match_on_board/mob_host_files.hpp"

using namespace tg;
using namespace tg::sdk;

namespace {

// Size of each of the two transfer buffers made by Qorvi_MOB_Init. ImageToHost accepts replies of
// up to this many bytes.
constexpr size_t kMobTransferBytes = 4 + 1824 * 1708;
constexpr size_t kMobNameField = 28;
// Largest model sent from memory or from a host file, and the reply capacity of SaveModelToHost.
constexpr size_t kMobMaxModel = 15000;
// Largest host file sent by StorageSaveFileFromHost, and the reply capacity of
// StorageSendInfoToHost and StorageLoadFileToHost.
constexpr size_t kMobMaxStorageFile = 2720640;
// 8 bytes of out1 and out2 plus the 36-byte record make the 44-byte enrolment reply.
constexpr size_t kMobEnrolmentReply = 44;
constexpr size_t kMobEnrolmentRecord = 36;

// The scanner's status of a command that succeeded.
constexpr int kMobStatusOk = 0;
// Replies and inputs of one 32-bit number, and the operating mode's two bytes.
constexpr size_t kMobNumberBytes = 4;
constexpr size_t kMobModeBytes = 2;
// The result byte of SaveModelToFile.
constexpr size_t kMobResultBytes = 1;
// The storage information selector the scanners know (its low byte).
constexpr uint8_t kMobStorageInfoSelector = 0;
// The enrolment reply: out1, out2, then the record.
constexpr size_t kMobEnrolmentOut1 = 0, kMobEnrolmentOut2 = 4, kMobEnrolmentRecordAt = 8;

// Fixed-point scale of Q14 fields: 1.0 is 16384 and 0.5 is 8192.
constexpr int kQ14 = 16384;
constexpr int kMaxImageWidth = QORVI_MAX_IMAGE_WIDTH, kMaxImageHeight = QORVI_MAX_IMAGE_HEIGHT;
// The image reply: u16 width, u16 height, then the pixels.
constexpr size_t kImageReplyHeightAt = 2, kImageReplyHeader = 4;

// The transfer buffers of Qorvi_MOB_Init.
struct Transfer {
  // Both buffers are null before Qorvi_MOB_Init and after Qorvi_MOB_End. Ready checks this before
  // any buffered command.
  std::unique_ptr<uint8_t[]> input, reply;
};
Transfer& Buffers() {
  // The buffers are created empty on first use and live as long as the library.
  static Transfer t;
  return t;
}

// status is either the converted failure of initScanner or the mob call's own status, passed
// through unchanged. length is the number of reply bytes, kept within the capacity asked for.
struct Reply {
  int status = 0;
  int length = 0;
};

// One command in its bracket; the reply area is cleared first, so nothing
// of an earlier reply is read back.
Reply Run(int command, const uint8_t* input, size_t inputLength, uint8_t* reply, size_t capacity) {
  const AcquisitionPort& port = Acquisition_Port();
  // When the scanner cannot be opened, the command is not sent and the reply area is left as it
  // was.
  if (const int start = port.initScanner(); start != QORVISCAN_OK) return {Acquisition_Status(start), 0};
  // Replies shorter than capacity leave zeros behind, not bytes of an earlier command.
  if (capacity) std::memset(reply, 0, capacity);
  Reply r;
  // length goes in as the room available and comes back as the number of bytes the command
  // reports.
  r.length = int(capacity);
  r.status = port.mob(command, int(inputLength), input, &r.length, reply);
  // The scanner is released on every path that opened it, whatever the command answered.
  port.releaseScanner();
  // The reported length is clamped to 0..capacity, so a report of 5000 with a capacity of 4 yields
  // 4.
  r.length = std::clamp(r.length, 0, int(capacity));
  return r;
}

// A command that uses the transfer buffers.
Reply RunBuffered(int command, size_t inputLength, size_t capacity) {
  Transfer& t = Buffers();
  return Run(command, t.input.get(), inputLength, t.reply.get(), capacity);
}

bool Ready() { return Buffers().input && Buffers().reply; }

// A value the command's Q14 field can carry: finite, and v x 16384 truncated
// within a 32-bit integer.
bool Q14_Fits(float v) {
  // Computed in double so that large values do not lose the comparison to float rounding.
  const double q = double(v) * kQ14;
  // The bounds allow any q whose truncation toward zero fits in int32. For example, 131072 gives q
  // = 2^31, which is not below INT32_MAX + 1, so it is refused.
  return std::isfinite(v) && q > double(INT32_MIN) - 1.0 && q < double(INT32_MAX) + 1.0;
}

// The 28-byte name field; false when the name does not fit with its zero.
bool NameField(const char* name, uint8_t* field) {
  // The whole field is zeroed first, so a null name sends 28 zero bytes.
  std::memset(field, 0, kMobNameField);
  if (!name) return true;
  // strnlen stops at 28, so an unterminated name is never read past the field's width.
  const size_t n = strnlen(name, kMobNameField);
  // A name of 28 or more characters leaves no room for its zero and is refused. "abc" is sent as 3
  // bytes followed by 25 zeros.
  if (n >= kMobNameField) return false;
  std::memcpy(field, name, n);
  return true;
}

// The scanner's 32-bit fields are signed.
int32_t Get32(const uint8_t* p) { return int32_t(tg::GetU32le(p)); }
// Fields are little-endian; signed values travel as their two's-complement bit pattern.
void Put32(uint8_t* p, int32_t v) { tg::PutU32le(p, uint32_t(v)); }

// Commands with only a device file name.
int NameCommand(int command, const char* deviceFile) {
  if (!deviceFile) return QORVI_INVALID_PARAMETER;
  if (!Ready()) return QORVI_NO_MEMORY;
  // A name that is too long is answered with QORVI_TEMPLATE_INVALID and nothing is sent.
  if (!NameField(deviceFile, Buffers().input.get())) return QORVI_TEMPLATE_INVALID;
  // Only the 28-byte field is sent, and no reply is read.
  return RunBuffered(command, kMobNameField, 0).status;
}

int PlainCommand(int command) {
  if (!Ready()) return QORVI_NO_MEMORY;
  return RunBuffered(command, 0, 0).status;
}

// LoadModelFromHost and LoadFingerprintFromModelOnHost: a model from memory or from a host file.
int ModelFromHost(int command, const uint8_t* model, int length, const char* hostFile) {
  // The buffers are checked before the model's size, so a missing Qorvi_MOB_Init answers
  // QORVI_NO_MEMORY first.
  if (!Ready()) return QORVI_NO_MEMORY;
  uint8_t* input = Buffers().input.get();
  size_t n = 0;
  // A model in memory takes precedence over hostFile. A length of 0 sends an empty input.
  if (model) {
    if (length < 0) return QORVI_INVALID_PARAMETER;
    if (size_t(length) > kMobMaxModel) return QORVI_SIZE_TOO_LARGE;
    std::memcpy(input, model, size_t(length));
    n = size_t(length);
  } else {
    // With neither a model nor a host file, the call answers QORVI_INVALID_MODE.
    if (!hostFile) return QORVI_INVALID_MODE;
    std::vector<uint8_t> bytes;
    // The file is read with a 15000-byte limit. Results other than opened or too long map to
    // QORVI_TEMPLATE_INVALID.
    switch (Mob_ReadHostFile(hostFile, bytes, kMobMaxModel)) {
      case kHostFileDone:
        break;
      case kHostFileCannotOpen:
        return QORVI_FILE_UNREADABLE;
      case kHostFileTooLong:
        return QORVI_SIZE_TOO_LARGE;
      default:
        return QORVI_TEMPLATE_INVALID;
    }
    std::memcpy(input, bytes.data(), bytes.size());
    n = bytes.size();
  }
  return RunBuffered(command, n, 0).status;
}

// SaveFingerprintToHost and SaveFingerprintFullImageToHost: an image reply to memory and/or a host file.
int ImageToHost(int command, uint8_t* image, int* width, int* height, const char* hostFile) {
  // width and height are zeroed before anything else, so every failure after this check leaves
  // them at 0.
  if (!width || !height) return QORVI_INVALID_PARAMETER;
  *width = *height = 0;
  if (!Ready()) return QORVI_NO_MEMORY;
  // The reply can hold up to the full transfer size.
  const Reply r = RunBuffered(command, 0, kMobTransferBytes);
  if (r.status != kMobStatusOk) return r.status;
  const uint8_t* reply = Buffers().reply.get();
  // The reply opens with two u16 little-endian fields, width and then height.
  const int w = tg::GetU16le(reply), h = tg::GetU16le(reply + kImageReplyHeightAt);
  // The reply must be exactly header plus pixels. A 200 x 300 image needs 60004 bytes; any other
  // length, or a dimension above the maximum, answers QORVI_SIZE_TOO_LARGE.
  if (w > kMaxImageWidth || h > kMaxImageHeight || size_t(r.length) != size_t(w) * size_t(h) + kImageReplyHeader) {
    return QORVI_SIZE_TOO_LARGE;
  }
  *width = w;
  *height = h;
  const uint8_t* pixels = reply + kImageReplyHeader;
  // image must hold w x h bytes. It is filled before the host file is written, so a failed write
  // still leaves image, width and height set.
  if (image) std::memcpy(image, pixels, size_t(w) * size_t(h));
  if (hostFile && Mob_WriteHostTiffFile(hostFile, pixels, w, h) != kHostFileDone) return QORVI_FILE_UNWRITABLE;
  return QORVI_OK;
}

// EnrollmentStart and EnrollmentModify: the 44-byte reply split.
int EnrolmentReply(int command, const uint8_t* input, size_t n, int* out1, int* out2, uint8_t* record) {
  // The reply lives on the stack, so enrolment commands work without the transfer buffers or
  // Qorvi_MOB_Init.
  uint8_t reply[kMobEnrolmentReply];
  const Reply r = Run(command, input, n, reply, sizeof reply);
  // out1, out2 and record are filled whatever status the command returns. Each may be null to be
  // skipped.
  if (out1) *out1 = Get32(reply + kMobEnrolmentOut1);
  if (out2) *out2 = Get32(reply + kMobEnrolmentOut2);
  // record must hold 36 bytes, taken from offset 8 through to the end of the 44-byte reply.
  if (record) std::memcpy(record, reply + kMobEnrolmentRecordAt, kMobEnrolmentRecord);
  return r.status;
}

}  // namespace

QORVI_API QorviStatus Qorvi_MOB_Init(void) {
  return Boundary_Status([]() -> int {
    Transfer& t = Buffers();
    // A second call replaces any earlier buffers.
    t.input.reset(new (std::nothrow) uint8_t[kMobTransferBytes]);
    t.reply.reset(new (std::nothrow) uint8_t[kMobTransferBytes]);
    // Either both buffers exist or neither does, so Ready never sees just one.
    if (t.input && t.reply) return QORVI_OK;
    t.input.reset();
    t.reply.reset();
    return QORVI_NO_MEMORY;
  });
}

QORVI_API QorviStatus Qorvi_MOB_End(void) {
  // Not wrapped in Boundary_Status. Both buffers are dropped, so buffered commands answer
  // QORVI_NO_MEMORY until the next Qorvi_MOB_Init.
  Buffers().input.reset();
  Buffers().reply.reset();
  return QORVI_OK;
}

QORVI_API QorviStatus Qorvi_MOB_CoreVersion(char* out) {
  return Boundary_Status([&]() -> int {
    if (!out) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    constexpr size_t kVersionBytes = 8;
    // The eight reply bytes are cleared before the command when the scanner opens.
    const Reply r = RunBuffered(kMobCoreVersion, 0, kVersionBytes);
    // out must hold 8 bytes. They are copied whatever the status, and no terminator is added.
    std::memcpy(out, Buffers().reply.get(), kVersionBytes);
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_SetOperatingMode(int a, int mode) {
  return Boundary_Status([&]() -> int {
    if (!Ready()) return QORVI_NO_MEMORY;
    // Each int keeps only its low byte; for example, 300 is sent as 44.
    Buffers().input[0] = uint8_t(a);
    Buffers().input[1] = uint8_t(mode);
    return RunBuffered(kMobSetOperatingMode, kMobModeBytes, 0).status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_SetSessionKey(const uint8_t* key) {
  return Boundary_Status([&]() -> int {
    if (!key) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    // The key is sent as its first 16 bytes.
    constexpr size_t kKeyBytes = 16;
    std::memcpy(Buffers().input.get(), key, kKeyBytes);
    return RunBuffered(kMobSetSessionKey, kKeyBytes, 0).status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_CreateModel(void) {
  return Boundary_Status([]() -> int { return PlainCommand(kMobCreateModel); });
}

QORVI_API QorviStatus Qorvi_MOB_GetMaxModelSize(int* size) {
  return Boundary_Status([&]() -> int {
    if (!size) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    // The reply's number is read even when the command fails.
    const Reply r = RunBuffered(kMobGetMaxModelSize, 0, kMobNumberBytes);
    *size = Get32(Buffers().reply.get());
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromFile(const char* deviceFile, float* value) {
  return Boundary_Status([&]() -> int {
    if (!deviceFile || !value) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    if (!NameField(deviceFile, Buffers().input.get())) return QORVI_TEMPLATE_INVALID;
    // The reply is read as unsigned before scaling, so 32768 yields 2.0 and a top-bit value stays
    // positive.
    const Reply r = RunBuffered(kMobLoadFingerprintFromFile, kMobNameField, kMobNumberBytes);
    *value = float(uint32_t(Get32(Buffers().reply.get()))) / kQ14;
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromModelOnFile(const char* deviceFile) {
  return Boundary_Status([&]() -> int { return NameCommand(kMobLoadFingerprintFromModelOnFile, deviceFile); });
}

QORVI_API QorviStatus Qorvi_MOB_LoadModelFromFile(const char* deviceFile) {
  return Boundary_Status([&]() -> int { return NameCommand(kMobLoadModelFromFile, deviceFile); });
}

QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromHost(const uint8_t* image, int width, int height,
                                                        const char* hostFile, float* value) {
  return Boundary_Status([&]() -> int {
    if (!value) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    uint8_t* input = Buffers().input.get();
    size_t n = 0;
    if (image) {
      if (width <= 0 || height <= 0 || width > kMaxImageWidth || height > kMaxImageHeight) {
        return QORVI_SIZE_TOO_LARGE;
      }
      // The size checks run before the copy. The image is sent as width x height bytes with no
      // dimensions attached.
      n = size_t(width) * size_t(height);
      std::memcpy(input, image, n);
    } else {
      // With neither an image nor a host file, the call answers QORVI_INVALID_MODE.
      if (!hostFile) return QORVI_INVALID_MODE;
      std::vector<uint8_t> pixels;
      int w = 0, h = 0;
      // The dimensions read from the file are not sent; only its pixels are.
      if (const int rc = Mob_ReadHostImageFile(hostFile, pixels, w, h); rc != QORVI_OK) return rc;
      n = pixels.size();
      std::memcpy(input, pixels.data(), n);
    }
    // Scaled as unsigned, in the same way as LoadFingerprintFromFile.
    const Reply r = RunBuffered(kMobLoadFingerprintFromHost, n, kMobNumberBytes);
    *value = float(uint32_t(Get32(Buffers().reply.get()))) / kQ14;
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_LoadModelFromHost(const uint8_t* model, int length, const char* hostFile) {
  return Boundary_Status([&]() -> int { return ModelFromHost(kMobLoadModelFromHost, model, length, hostFile); });
}

QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromModelOnHost(const uint8_t* model, int length, const char* hostFile) {
  return Boundary_Status([&] { return ModelFromHost(kMobLoadFingerprintFromModelOnHost, model, length, hostFile); });
}

QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintFullImageToFile(const char* deviceFile) {
  return Boundary_Status([&]() -> int { return NameCommand(kMobSaveFingerprintFullImageToFile, deviceFile); });
}

QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintToFile(const char* deviceFile) {
  return Boundary_Status([&]() -> int { return NameCommand(kMobSaveFingerprintToFile, deviceFile); });
}

QORVI_API QorviStatus Qorvi_MOB_SaveModelToFile(const char* deviceFile, int flag, int* result) {
  return Boundary_Status([&]() -> int {
    if (!deviceFile || !result) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    uint8_t* input = Buffers().input.get();
    if (!NameField(deviceFile, input)) return QORVI_TEMPLATE_INVALID;
    // The flag's low byte follows the 28-byte name at offset 28, making a 29-byte input.
    input[kMobNameField] = uint8_t(flag);
    // The one-byte reply is stored in result whatever the status.
    const Reply r = RunBuffered(kMobSaveModelToFile, kMobNameField + kMobResultBytes, kMobResultBytes);
    *result = Buffers().reply[0];
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintToHost(uint8_t* image, int* width, int* height, const char* hostFile) {
  return Boundary_Status(
      [&]() -> int { return ImageToHost(kMobSaveFingerprintToHost, image, width, height, hostFile); });
}

QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintFullImageToHost(uint8_t* image, int* width, int* height,
                                                               const char* hostFile) {
  return Boundary_Status(
      [&] { return ImageToHost(kMobSaveFingerprintFullImageToHost, image, width, height, hostFile); });
}

QORVI_API QorviStatus Qorvi_MOB_SaveModelToHost(uint8_t* model, int* length, const char* hostFile) {
  return Boundary_Status([&]() -> int {
    if (!length) return QORVI_INVALID_PARAMETER;
    *length = 0;
    if (!Ready()) return QORVI_NO_MEMORY;
    // The reply can be up to the largest model.
    const Reply r = RunBuffered(kMobSaveModelToHost, 0, kMobMaxModel);
    // length stays 0 on failure, and nothing is copied or written.
    if (r.status != kMobStatusOk) return r.status;
    *length = r.length;
    const uint8_t* reply = Buffers().reply.get();
    // model must hold up to 15000 bytes. It is filled before the host file is written.
    if (model) std::memcpy(model, reply, size_t(r.length));
    if (hostFile && Mob_WriteHostFile(hostFile, reply, size_t(r.length)) != kHostFileDone) return QORVI_FILE_UNWRITABLE;
    return QORVI_OK;
  });
}

QORVI_API QorviStatus Qorvi_MOB_Matching(float threshold, float* score) {
  return Boundary_Status([&]() -> int {
    // A threshold that cannot travel as Q14 is refused before the buffers are checked.
    if (!score || !Q14_Fits(threshold)) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    // Truncated toward zero; 0.5 is sent as 8192.
    Put32(Buffers().input.get(), int32_t(double(threshold) * kQ14));
    // The reply is read as signed, so -16384 gives a score of -1.0.
    const Reply r = RunBuffered(kMobMatching, kMobNumberBytes, kMobNumberBytes);
    *score = float(Get32(Buffers().reply.get())) / kQ14;
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_StorageSendInfoToHost(int selector, uint8_t* buffer, int* length) {
  return Boundary_Status([&]() -> int {
    if (!length) return QORVI_INVALID_PARAMETER;
    // Only the selector's low byte is compared, so 256 is accepted as well as 0.
    if (uint8_t(selector) != kMobStorageInfoSelector) return QORVI_NOT_SUPPORTED;
    if (!Ready()) return QORVI_NO_MEMORY;
    // length is set whatever the status. buffer, when given, must hold up to the storage file
    // maximum.
    const Reply r = RunBuffered(kMobStorageSendInfoToHost, 0, kMobMaxStorageFile);
    *length = r.length;
    if (buffer) std::memcpy(buffer, Buffers().reply.get(), size_t(r.length));
    return r.status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_StorageInitialize(void) {
  return Boundary_Status([]() -> int { return PlainCommand(kMobStorageInitialize); });
}

QORVI_API QorviStatus Qorvi_MOB_StorageLoadFileToHost(const char* deviceFile, const char* hostFile) {
  return Boundary_Status([&]() -> int {
    if (!deviceFile || !hostFile) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    if (!NameField(deviceFile, Buffers().input.get())) return QORVI_TEMPLATE_INVALID;
    // The device file's contents come back in the reply, up to the storage file maximum, and are
    // written to the host file only on success.
    const Reply r = RunBuffered(kMobStorageLoadFileToHost, kMobNameField, kMobMaxStorageFile);
    if (r.status != kMobStatusOk) return r.status;
    return Mob_WriteHostFile(hostFile, Buffers().reply.get(), size_t(r.length)) == kHostFileDone
               ? QORVI_OK
               : QORVI_FILE_UNWRITABLE;
  });
}

QORVI_API QorviStatus Qorvi_MOB_StorageSaveFileFromHost(const char* deviceFile, const char* hostFile) {
  return Boundary_Status([&]() -> int {
    if (!deviceFile || !hostFile) return QORVI_INVALID_PARAMETER;
    if (!Ready()) return QORVI_NO_MEMORY;
    uint8_t* input = Buffers().input.get();
    if (!NameField(deviceFile, input)) return QORVI_TEMPLATE_INVALID;
    std::vector<uint8_t> bytes;
    // Results other than opened or unopenable, including a file over the limit, map to
    // QORVI_SIZE_TOO_LARGE.
    switch (Mob_ReadHostFile(hostFile, bytes, kMobMaxStorageFile)) {
      case kHostFileDone:
        break;
      case kHostFileCannotOpen:
        return QORVI_FILE_UNREADABLE;
      default:
        return QORVI_SIZE_TOO_LARGE;
    }
    // The file's bytes follow the name field, so the input is 28 bytes plus the file's length.
    std::memcpy(input + kMobNameField, bytes.data(), bytes.size());
    return RunBuffered(kMobStorageSaveFileFromHost, kMobNameField + bytes.size(), 0).status;
  });
}

QORVI_API QorviStatus Qorvi_MOB_StorageDeleteFile(const char* deviceFile) {
  return Boundary_Status([&]() -> int { return NameCommand(kMobStorageDeleteFile, deviceFile); });
}

QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentStart(int a, const char* name, int* out1, int* out2, uint8_t* record) {
  return Boundary_Status([&]() -> int {
    // One byte from a, then the 28-byte name field. A null name sends zeros.
    uint8_t input[1 + kMobNameField];
    input[0] = uint8_t(a);
    if (!NameField(name, input + 1)) return QORVI_TEMPLATE_INVALID;
    return EnrolmentReply(kMobEnrollmentStart, input, sizeof input, out1, out2, record);
  });
}

QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentModify(int a, int b, int c, int* out1, int* out2, uint8_t* record) {
  return Boundary_Status([&]() -> int {
    // Each argument is sent as its low byte.
    const uint8_t input[3] = {uint8_t(a), uint8_t(b), uint8_t(c)};
    return EnrolmentReply(kMobEnrollmentModify, input, sizeof input, out1, out2, record);
  });
}

QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentEnd(void) {
  // Neither an input nor a reply is used, so this needs no buffers and no Qorvi_MOB_Init.
  return Boundary_Status([]() -> int { return Run(kMobEnrollmentEnd, nullptr, 0, nullptr, 0).status; });
}
