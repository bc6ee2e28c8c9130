// Commands passed through to the applications a legacy scanner hosts:
// match-on-board (with enciphered input and output for some sub-commands),
// a PKCS#11 token, a password bank and a card reader. The driver knows which
// sub-commands are enciphered and which need a longer reply time-out; the
// command data are the application's.
#pragma once

#include <cstdint>

#include "firmware/firmware.hpp"
#include "protocol/protocol.hpp"

namespace tg::legacy {

// The most data bytes a pass-through command (application or firmware
// upgrade) sends or takes back: no frame of this driver is longer than its
// largest image reply, a full frame of at most 6,000,000 pixels, and the
// 32-bit lengths on the wire must not wrap once the request's own fields are
// added. Longer lengths are refused (108) before anything is read or sent.
inline constexpr uint32_t kAppMaxLength = 6'000'000;

// Match-on-board commands (tg::MobCommand) by number.
bool Mob_EncryptedInput(uint16_t sub);
bool Mob_EncryptedOutput(uint16_t sub);
bool Mob_VariableOutput(uint16_t sub);
int Mob_ExtraTimeoutMs(uint16_t sub);

// What the configuration says of the link's security.
struct AppSecurity {
  bool negotiated = false;
  bool deviceKeySet = false;
};

// A match-on-board command: 0, 102 (the reply does not fit the caller's
// length), 104 (not negotiated), 105 (no device key), 108 (a length above
// kAppMaxLength) or a failure. session:
// the cipher under the session key of this nonce. Enciphered input is copied
// and zero-padded to whole blocks; enciphered output is deciphered into
// scratch and only *outLength bytes reach out. The link time-out is raised by
// the sub-command's extra time for the reply and always restored.
int Mob_Call(FrameChannel& p, const AppSecurity& security, PayloadCipher& session, uint16_t sub, uint32_t n,
             const uint8_t* data, uint32_t* outLength, uint8_t* out, const uint8_t nonce[16]);

// PKCS#11 (request 4002) and the password bank (4004): the reply announces its
// length, which must fit *outLength (else 102) and matches the reply; 108
// for a length above kAppMaxLength.
int App_Call(FrameChannel& p, uint16_t requestOpcode, uint16_t command, uint32_t n, const uint8_t* data,
             uint32_t* outLength, uint8_t* out, int extraMs);

// The card reader (4006): refused with a length above kAppMaxLength (108),
// without negotiation (104) or device key (105); the reply holds exactly
// *outLength data bytes.
int CardReader_Call(FrameChannel& p, const AppSecurity& security, uint16_t command, uint32_t n, const uint8_t* data,
                    uint32_t* outLength, uint8_t* out, int extraMs);

}  // namespace tg::legacy
