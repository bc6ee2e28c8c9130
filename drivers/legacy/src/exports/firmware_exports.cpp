// The firmware, code-transfer and application calls of the legacy driver's
// VANTY_* interface, over the process-wide driver.
#include "exports/export_call.hpp"
#include "firmware/applications.hpp"
#include "interface/firmware_calls.hpp"
#include "protocol/opcodes.hpp"
#include "vanty.h"

using namespace tg::legacy;

extern "C" {

VANTY_API int VANTY_CodeTransfer(int direction, int kind, int address, int length, void* buffer, int* moved, int) {
  return Export_Driver(
      [&](LegacyDriver& d) { return Call_CodeTransfer(d, direction, kind, address, length, buffer, moved); });
}
VANTY_API int VANTY_ExecuteFrom(int address) {
  return Export_Driver([&](LegacyDriver& d) { return Call_ExecuteFrom(d, address); });
}
VANTY_API int VANTY_PatchFirmware(uint8_t* image, uint32_t* length) {
  return Export_Driver([&](LegacyDriver& d) { return Call_PatchFirmware(d, image, length, false); });
}
VANTY_API int VANTY_PatchPlomtFirmware(uint8_t* image, uint32_t* length) {
  return Export_Driver([&](LegacyDriver& d) { return Call_PatchFirmware(d, image, length, true); });
}
VANTY_API int VANTY_UpgradePlomtFirmware(uint32_t length, uint8_t* image, int kind) {
  return Export_Driver([&](LegacyDriver& d) { return Call_UpgradePlomtFirmware(d, length, image, kind); });
}
VANTY_API int VANTY_GetPlomtConfigStore(uint8_t* buffer, uint16_t* length) {
  return Export_Driver([&](LegacyDriver& d) { return Call_GetPlomtConfigStore(d, buffer, length); });
}
VANTY_API int VANTY_ResetPlomtConfigStore(void) {
  return Export_Driver([](LegacyDriver& d) { return Call_ResetPlomtConfigStore(d); });
}
VANTY_API int VANTY_WritePlomtSetupData(int a, int b, int c, int d) {
  return Export_Driver([&](LegacyDriver& driver) { return Call_WritePlomtSetupData(driver, a, b, c, d); });
}
VANTY_API int VANTY_SendRs232(uint32_t length, const uint8_t* data, uint32_t* answerLength, uint8_t* answer) {
  return Export_Driver([&](LegacyDriver& d) { return Call_SendRs232(d, length, data, answerLength, answer); });
}
VANTY_API int VANTY_MOB(uint16_t subCommand, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                        const uint8_t nonce[16]) {
  return Export_Driver([&](LegacyDriver& d) { return Call_Mob(d, subCommand, length, data, outLength, out, nonce); });
}
VANTY_API int VANTY_MOB_EncryptedInput(uint16_t subCommand) {
  return Export_Guard([&] { return Mob_EncryptedInput(subCommand); });
}
VANTY_API int VANTY_MOB_EncryptedOutput(uint16_t subCommand) {
  return Export_Guard([&] { return Mob_EncryptedOutput(subCommand); });
}
VANTY_API int VANTY_PKCS11(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                           int extraMs) {
  return Export_Driver([&](LegacyDriver& d) {
    return Call_Application(d, opcode::kPkcs11, command, length, data, outLength, out, extraMs);
  });
}
VANTY_API int VANTY_PWDBank(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                            int extraMs) {
  return Export_Driver([&](LegacyDriver& d) {
    return Call_Application(d, opcode::kPwdBank, command, length, data, outLength, out, extraMs);
  });
}
VANTY_API int VANTY_CardReader(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength,
                               uint8_t* out, int extraMs) {
  return Export_Driver([&](LegacyDriver& d) {
    return Call_Application(d, opcode::kCardReader, command, length, data, outLength, out, extraMs);
  });
}
VANTY_API int VANTY_SC(void) {
  return Export_Driver([](LegacyDriver& d) { return Call_Sc(d); });
}
VANTY_API int VANTY_SC_EncryptedInput(void) {
  return Export_Guard([] { return 0; });
}
VANTY_API int VANTY_SC_EncryptedOutput(void) {
  return Export_Guard([] { return 0; });
}

}  // extern "C"
