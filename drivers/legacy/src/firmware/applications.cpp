#include "firmware/applications.hpp"

#include <vector>

#include "protocol/opcodes.hpp"
#include "tg/common/mob_commands.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

size_t RoundUp16(size_t n) { return (n + 15) / 16 * 16; }

// The link time-out raised by extraMs while `read` runs, restored after.
template <typename Read>
int WithExtraTime(FrameChannel& p, int extraMs, Read read) {
  if (extraMs == 0) return read();
  const int saved = p.TimeoutMs();
  p.SetTimeoutMs(saved + extraMs);
  const int status = read();
  p.SetTimeoutMs(saved);
  return status;
}

bool LengthsFit(uint32_t n, uint32_t outLength) { return n <= kAppMaxLength && outLength <= kAppMaxLength; }

}  // namespace

bool Mob_EncryptedInput(uint16_t sub) {
  switch (sub) {
    case kMobSetSessionKey:
    case kMobLoadFingerprintFromHost:
    case kMobLoadModelFromHost:
    case kMobLoadFingerprintFromModelOnHost:
    case kMobStorageSaveFileFromHost:
      return true;
    default:
      return false;
  }
}

bool Mob_EncryptedOutput(uint16_t sub) {
  switch (sub) {
    case kMobSaveFingerprintToHost:
    case kMobSaveFingerprintFullImageToHost:
    case kMobSaveModelToHost:
    case kMobMatching:
    case kMobStorageSendInfoToHost:
    case kMobStorageLoadFileToHost:
      return true;
    default:
      return false;
  }
}

bool Mob_VariableOutput(uint16_t sub) { return Mob_EncryptedOutput(sub) && sub != kMobMatching; }

// Extra reply time-outs (ms).
constexpr int kMobShortExtraMs = 1000;
constexpr int kMobFileExtraMs = 5000;
constexpr int kMobImageFileExtraMs = 10000;
constexpr int kMobStoreFileExtraMs = 25000;
constexpr int kMobStorageInitializeExtraMs = 120000;

int Mob_ExtraTimeoutMs(uint16_t sub) {
  switch (sub) {
    case kMobCreateModel:
    case kMobMatching:
      return kMobShortExtraMs;
    case kMobSaveFingerprintFullImageToFile:
    case kMobSaveFingerprintToFile:
      return kMobImageFileExtraMs;
    case kMobSaveModelToFile:
    case kMobStorageDeleteFile:
      return kMobFileExtraMs;
    case kMobStorageInitialize:
      return kMobStorageInitializeExtraMs;
    case kMobStorageSaveFileFromHost:
      return kMobStoreFileExtraMs;
    default:
      return 0;
  }
}

int Mob_Call(FrameChannel& p, const AppSecurity& security, PayloadCipher& session, uint16_t sub, uint32_t n,
             const uint8_t* data, uint32_t* outLength, uint8_t* out, const uint8_t nonce[16]) {
  if (!LengthsFit(n, *outLength)) return VANTY_ERR_ARGUMENT;
  if (!security.negotiated) return VANTY_ERR_NOT_NEGOTIATED;
  if (!security.deviceKeySet) return VANTY_ERR_NO_DEVICE_KEY;
  const bool plain = !Mob_EncryptedInput(sub) && !Mob_EncryptedOutput(sub);
  std::vector<uint8_t> payload(data, data + n);
  if (Mob_EncryptedInput(sub)) {
    payload.resize(RoundUp16(n), 0);
    session.Encipher(payload.data(), payload.size());
  }
  const int sent = Proto_SendApplication(p, opcode::kMob, sub, plain ? n : n + 16, plain ? nullptr : nonce,
                                         payload.data(), uint32_t(payload.size()));
  if (sent != 0) return sent;
  size_t length = 0;
  const int status = WithExtraTime(p, Mob_ExtraTimeoutMs(sub), [&] {
    return Mob_EncryptedOutput(sub)
               ? Proto_ReadMobEnciphered(p, Mob_VariableOutput(sub), session, out, *outLength, &length)
               : Proto_ReadApplication(p, opcode::kMobReply, true, out, *outLength, &length, nullptr);
  });
  if (status == 0) *outLength = uint32_t(length);
  return status;
}

int App_Call(FrameChannel& p, uint16_t requestOpcode, uint16_t command, uint32_t n, const uint8_t* data,
             uint32_t* outLength, uint8_t* out, int extraMs) {
  if (!LengthsFit(n, *outLength)) return VANTY_ERR_ARGUMENT;
  const int sent = Proto_SendApplication(p, requestOpcode, command, n, nullptr, data, n);
  if (sent != 0) return sent;
  size_t length = 0;
  const int status = WithExtraTime(p, extraMs, [&] {
    return Proto_ReadApplication(p, uint16_t(requestOpcode + 1), false, out, *outLength, &length, nullptr);
  });
  if (status == 0) *outLength = uint32_t(length);
  return status;
}

int CardReader_Call(FrameChannel& p, const AppSecurity& security, uint16_t command, uint32_t n, const uint8_t* data,
                    uint32_t* outLength, uint8_t* out, int extraMs) {
  if (!LengthsFit(n, *outLength)) return VANTY_ERR_ARGUMENT;
  if (!security.negotiated) return VANTY_ERR_NOT_NEGOTIATED;
  if (!security.deviceKeySet) return VANTY_ERR_NO_DEVICE_KEY;
  const int sent = Proto_SendApplication(p, opcode::kCardReader, command, n, nullptr, data, n);
  if (sent != 0) return sent;
  size_t length = 0;
  return WithExtraTime(p, extraMs, [&] {
    return Proto_ReadApplication(p, opcode::kCardReaderReply, true, out, *outLength, &length, nullptr);
  });
}

}  // namespace tg::legacy
