// The firmware, code-transfer and application calls of the legacy driver's
// VANTY_* interface, over the process-wide driver.
#include "exports/deliverable.hpp"
#include "firmware/applications.hpp"
#include "interface/firmware_calls.hpp"
#include "protocol/opcodes.hpp"
#include "vanty.h"

using tg::legacy::Driver;

extern "C" {

VANTY_API int VANTY_CodeTransfer(int direction, int kind, int address, int length, void* buffer, int* moved, int) {
  return tg::legacy::Call_CodeTransfer(*Driver().driver, direction, kind, address, length, buffer, moved);
}
VANTY_API int VANTY_ExecuteFrom(int address) { return tg::legacy::Call_ExecuteFrom(*Driver().driver, address); }
VANTY_API int VANTY_PatchFirmware(uint8_t* image, uint32_t* length) {
  return tg::legacy::Call_PatchFirmware(*Driver().driver, image, length, false);
}
VANTY_API int VANTY_PatchPlomtFirmware(uint8_t* image, uint32_t* length) {
  return tg::legacy::Call_PatchFirmware(*Driver().driver, image, length, true);
}
VANTY_API int VANTY_UpgradePlomtFirmware(uint32_t length, uint8_t* image, int kind) {
  return tg::legacy::Call_UpgradePlomtFirmware(*Driver().driver, length, image, kind);
}
VANTY_API int VANTY_GetPlomtConfigStore(uint8_t* buffer, uint16_t* length) {
  return tg::legacy::Call_GetPlomtConfigStore(*Driver().driver, buffer, length);
}
VANTY_API int VANTY_ResetPlomtConfigStore(void) { return tg::legacy::Call_ResetPlomtConfigStore(*Driver().driver); }
VANTY_API int VANTY_WritePlomtSetupData(int a, int b, int c, int d) {
  return tg::legacy::Call_WritePlomtSetupData(*Driver().driver, a, b, c, d);
}
VANTY_API int VANTY_SendRs232(uint32_t length, const uint8_t* data, uint32_t* answerLength, uint8_t* answer) {
  return tg::legacy::Call_SendRs232(*Driver().driver, length, data, answerLength, answer);
}
VANTY_API int VANTY_MOB(uint16_t subCommand, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                        const uint8_t nonce[16]) {
  return tg::legacy::Call_Mob(*Driver().driver, subCommand, length, data, outLength, out, nonce);
}
VANTY_API int VANTY_MOB_EncryptedInput(uint16_t subCommand) { return tg::legacy::Mob_EncryptedInput(subCommand); }
VANTY_API int VANTY_MOB_EncryptedOutput(uint16_t subCommand) { return tg::legacy::Mob_EncryptedOutput(subCommand); }
VANTY_API int VANTY_PKCS11(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                           int extraMs) {
  return tg::legacy::Call_Application(*Driver().driver, tg::legacy::opcode::kPkcs11, command, length, data, outLength,
                                      out, extraMs);
}
VANTY_API int VANTY_PWDBank(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                            int extraMs) {
  return tg::legacy::Call_Application(*Driver().driver, tg::legacy::opcode::kPwdBank, command, length, data, outLength,
                                      out, extraMs);
}
VANTY_API int VANTY_CardReader(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength,
                               uint8_t* out, int extraMs) {
  return tg::legacy::Call_Application(*Driver().driver, tg::legacy::opcode::kCardReader, command, length, data,
                                      outLength, out, extraMs);
}
VANTY_API int VANTY_SC(void) { return tg::legacy::Call_Sc(*Driver().driver); }
VANTY_API int VANTY_SC_EncryptedInput(void) { return 0; }
VANTY_API int VANTY_SC_EncryptedOutput(void) { return 0; }

}  // extern "C"
