// The firmware, code-transfer and application calls of the legacy driver's
// VANTY_* interface over a driver (the process's, or a test's).
#pragma once

#include <cstdint>

#include "interface/legacy_driver.hpp"

namespace tg::legacy {

int Call_CodeTransfer(LegacyDriver& d, int direction, int kind, int address, int length, void* buffer, int* moved);
int Call_ExecuteFrom(LegacyDriver& d, int address);
// image must hold Firmware_PatchedCapacity(*length) bytes (see vanty.h).
int Call_PatchFirmware(LegacyDriver& d, uint8_t* image, uint32_t* length, bool plomt);
int Call_UpgradePlomtFirmware(LegacyDriver& d, uint32_t length, uint8_t* image, int kind);
int Call_GetPlomtConfigStore(LegacyDriver& d, uint8_t* buffer, uint16_t* length);
int Call_ResetPlomtConfigStore(LegacyDriver& d);
int Call_WritePlomtSetupData(LegacyDriver& d, int a, int b, int c, int d4);
int Call_SendRs232(LegacyDriver& d, uint32_t n, const uint8_t* data, uint32_t* answerLength, uint8_t* answer);
int Call_Mob(LegacyDriver& d, uint16_t sub, uint32_t n, const uint8_t* data, uint32_t* outLength, uint8_t* out,
             const uint8_t nonce[16]);
// requestOpcode 4002 (PKCS#11), 4004 (password bank) or 4006 (card reader).
int Call_Application(LegacyDriver& d, uint16_t requestOpcode, uint16_t command, uint32_t n, const uint8_t* data,
                     uint32_t* outLength, uint8_t* out, int extraMs);
int Call_Sc(LegacyDriver& d);

}  // namespace tg::legacy
