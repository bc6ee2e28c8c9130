/*
 * Bridges the driver's firmware, code-transfer and application calls to the session and protocol
 * helpers: each checks the session or its pointer arguments, then forwards. Patching and Plomt
 * upgrades build a FirmwareCipher for the call and take the marker from Firmware_Marker; the patch
 * also hands over the driver's byte order.
 */
#include "interface/firmware_calls.hpp"

#include <cstring>

#include "cipher/driver_keys.hpp"
#include "firmware/applications.hpp"
#include "firmware/code_transfer.hpp"
#include "firmware/firmware.hpp"
#include "protocol/opcodes.hpp"

namespace tg::legacy {
namespace {

// Twofish with 6 rounds under the firmware key.
class FirmwareCipher final : public PayloadCipher {
 public:
  // The key is fetched anew for each cipher object, and each call site builds one per call.
  FirmwareCipher() : key_(DriverKey_Firmware()) {}
  // Input and output are the same pointer, so the data is enciphered in place.
  void Encipher(uint8_t* data, size_t n) override { Cipher_Twofish6Encrypt(key_, data, data, n); }
  void Decipher(uint8_t* data, size_t n) override { Cipher_Twofish6Decrypt(key_, data, data, n); }

 private:
  CipherKey key_;
};

// Security flags for the application calls: whether a key was negotiated and whether a device
// secret is set.
AppSecurity Security(LegacyDriver& d) { return {d.Config().negotiated != 0, d.Config().secretSet != 0}; }

}  // namespace

int Call_CodeTransfer(LegacyDriver& d, int direction, int kind, int address, int length, void* buffer, int* moved) {
  // moved is cleared first so every early return reports 0 bytes moved; a zero length with a null
  // buffer is accepted.
  if (moved) *moved = 0;
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  if (length < 0 || (length > 0 && buffer == nullptr)) return VANTY_ERR_ARGUMENT;
  uint32_t count = 0;
  // The chunk size depends on the kind; count holds what moved even when the status is a failure,
  // and it is passed back as is.
  const int status =
      d.Session().CodeTransfer(uint8_t(direction), uint8_t(kind), uint32_t(address), static_cast<uint8_t*>(buffer),
                               uint32_t(length), uint16_t(Code_ChunkSize(kind)), &count);
  if (moved) *moved = int(count);
  return status;
}

int Call_ExecuteFrom(LegacyDriver& d, int address) {
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  Protocol& link = d.Session().Protocol();
  return Code_ExecuteFrom(link, uint32_t(address));
}

int Call_PatchFirmware(LegacyDriver& d, uint8_t* image, uint32_t* length, bool plomt) {
  if (image == nullptr || length == nullptr) return VANTY_ERR_ARGUMENT;
  const FirmwareLine line = plomt ? FirmwareLine::kPlomt : FirmwareLine::kStandard;
  FirmwareCipher cipher;
  // The capacity is derived from the incoming *length, so the caller's buffer must already be that
  // large; on success Firmware_Patch rewrites *length to that capacity.
  return Firmware_Patch(image, size_t(Firmware_PatchedCapacity(*length, line)), length, line, Firmware_Marker(), cipher,
                        d.ByteOrder());
}

int Call_UpgradePlomtFirmware(LegacyDriver& d, uint32_t length, uint8_t* image, int kind) {
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  // A null image is allowed only with length 0, and lengths over kAppMaxLength are refused before
  // the capacity is computed.
  if ((image == nullptr && length > 0) || length > kAppMaxLength) return VANTY_ERR_ARGUMENT;
  Protocol& link = d.Session().Protocol();
  FirmwareCipher cipher;
  const UpgradeTarget target{d.Session().Protocol().Variant(), d.Config().driverNumber, d.Config().portCode};
  return Upgrade_Run(link, target, length, image, size_t(Firmware_PatchedCapacity(length, FirmwareLine::kPlomt)), kind,
                     Firmware_Marker(), cipher);
}

int Call_GetPlomtConfigStore(LegacyDriver& d, uint8_t* buffer, uint16_t* length) {
  if (buffer == nullptr || length == nullptr) return VANTY_ERR_ARGUMENT;
  Protocol& link = d.Session().Protocol();
  return ConfigStore_Get(link, buffer, length);
}

int Call_ResetPlomtConfigStore(LegacyDriver& d) {
  Protocol& link = d.Session().Protocol();
  return ConfigStore_Reset(link);
}

int Call_WritePlomtSetupData(LegacyDriver& d, int a, int b, int c, int d4) {
  Protocol& link = d.Session().Protocol();
  return SetupData_Write(link, a, b, c, d4);
}

int Call_SendRs232(LegacyDriver& d, uint32_t n, const uint8_t* data, uint32_t* answerLength, uint8_t* answer) {
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  // By the short-circuit order, *answerLength is read only after answerLength is known to be
  // non-null; the same holds in the two calls below.
  if (answerLength == nullptr || (n > 0 && data == nullptr) || (*answerLength > 0 && answer == nullptr))
    return VANTY_ERR_ARGUMENT;
  Protocol& link = d.Session().Protocol();
  return Rs232_Send(link, n, data, answerLength, answer);
}

int Call_Mob(LegacyDriver& d, uint16_t sub, uint32_t n, const uint8_t* data, uint32_t* outLength, uint8_t* out,
             const uint8_t nonce[16]) {
  if (outLength == nullptr || (n > 0 && data == nullptr) || (*outLength > 0 && out == nullptr) || nonce == nullptr)
    return VANTY_ERR_ARGUMENT;
  Protocol& link = d.Session().Protocol();
  // The payload cipher takes the nonce before Mob_Call, which is given both the cipher and the
  // nonce.
  d.Channel().PayloadCipher().Prepare(nonce, d.Config());
  return Mob_Call(link, Security(d), d.Channel().PayloadCipher(), sub, n, data, outLength, out, nonce);
}

int Call_Application(LegacyDriver& d, uint16_t requestOpcode, uint16_t command, uint32_t n, const uint8_t* data,
                     uint32_t* outLength, uint8_t* out, int extraMs) {
  if (outLength == nullptr || (n > 0 && data == nullptr) || (*outLength > 0 && out == nullptr))
    return VANTY_ERR_ARGUMENT;
  Protocol& link = d.Session().Protocol();
  // Card-reader requests also carry the security flags; every other opcode goes to App_Call.
  if (requestOpcode == opcode::kCardReader)
    return CardReader_Call(link, Security(d), command, n, data, outLength, out, extraMs);
  return App_Call(link, requestOpcode, command, n, data, outLength, out, extraMs);
}

int Call_Sc(LegacyDriver& d) {
  // Only waits 30 ms on the session clock and reports success.
  d.Session().Clock().SleepMs(30);
  return 0;
}

}  // namespace tg::legacy
