/*
 * Tests the simulated link security against the host's own cipher routines. The tests check that
 * negotiation answers stay inside the offer and that serial replies pass the host's check in both
 * byte orders, with no key, the default key or a device key. They also check that a wrapped device
 * key is kept, and that payloads deciphered with a host-derived session key come back unchanged.
 * Profile builds the common starting profile, and HostCheck repeats the driver's check of a serial
 * reply.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "cipher/driver_keys.hpp"
#include "cipher/link_cipher.hpp"
#include "tg/sim/legacy_security.hpp"

namespace tg::sim {
namespace {

using namespace tg::legacy;

// Only the 8 characters are copied; the serial bytes after them keep whatever
// LegacySecurityProfile starts with.
LegacySecurityProfile Profile(int byteOrder = kLinkBigEndian) {
  LegacySecurityProfile p;
  const std::string serial = "SIM-0001";
  std::copy(serial.begin(), serial.end(), p.serial.begin());
  p.byteOrder = byteOrder;
  return p;
}

TEST(SimLegacySecurity, AnswersInsideTheOffer) {
  struct Case {
    const char* name;
    uint8_t preferredMode;
    uint16_t preferredCipher;
    bool invalid;
    uint8_t modeOffer;
    uint16_t cipherOffer;
    uint8_t mode;
    uint16_t cipher;
  };
  // Row 2: the preferred cipher 8 is not in 0x06, so the lowest offered bit, 2, is picked. Row 4:
  // the preferred 2 is offered, and the broken answer adds 4, giving 6.
  const Case cases[] = {
      {"preferences offered", 2, 8, false, 3, 0x1F, 2, 8},
      {"preference not offered: lowest offered bit", 2, 8, false, 1, 0x06, 1, 2},
      {"plain only", 1, 1, false, 1, 1, 1, 1},
      {"broken scanner: two bits", 1, 2, true, 1, 0x06, 1, 6},
  };
  for (const Case& c : cases) {
    LegacySecurityProfile p = Profile();
    p.preferredMode = c.preferredMode;
    p.preferredCipher = c.preferredCipher;
    p.invalidAnswer = c.invalid;
    LegacySecurity sim(p);
    uint8_t mode = 0;
    uint16_t cipher = 0, derivation = 0;
    // The derivation offer is 3 in every case and is expected to come back as 1.
    sim.Negotiate(c.modeOffer, c.cipherOffer, 3, &mode, &cipher, &derivation);
    EXPECT_EQ(mode, c.mode) << c.name;
    EXPECT_EQ(cipher, c.cipher) << c.name;
    EXPECT_EQ(derivation, 1) << c.name;
  }
}

// The host's check of the scanner's serial reply, as the driver makes it.
int HostCheck(LegacySecurity& sim, bool keySet, const CipherKey& key, int cipherMode, int byteOrder) {
  uint8_t reply[32];
  sim.SerialReply(reply);
  SerialCheckKeys keys;
  keys.deviceKeySet = keySet;
  keys.deviceKey = key;
  keys.cipherMode = cipherMode;
  keys.defaultKey = DriverKey_Default();
  keys.byteOrder = byteOrder;
  CipherState state;
  state.byteOrder = byteOrder;
  uint8_t serial[16];
  // Status 0 means the host accepted the reply; only then is the recovered serial compared with
  // the profile's.
  const int s = Cipher_VerifySerialReply(state, reply, 0, keys, serial);
  if (s == 0) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 8), "SIM-0001");
  }
  return s;
}

TEST(SimLegacySecurity, SerialRepliesPassTheHostsCheck) {
  for (int order : {kLinkBigEndian, kLinkLittleEndian}) {
    SCOPED_TRACE(order);
    LegacySecurity fresh(Profile(order));
    uint8_t mode;
    uint16_t cipher, derivation;
    fresh.Negotiate(1, 1, 1, &mode, &cipher, &derivation);
    // With plain negotiated and no device key, the reply goes out unenciphered, and a host
    // expecting plain accepts it.
    EXPECT_EQ(HostCheck(fresh, false, {}, kCipherPlain, order), 0) << "plain on a plain link";

    LegacySecurityProfile p = Profile(order);
    p.preferredCipher = kCipherTwofish6;
    LegacySecurity enciphered(p);
    // Preferring Twofish6 inside the offer 0x1F makes the reply enciphered under the default
    // driver key.
    enciphered.Negotiate(1, 0x1F, 1, &mode, &cipher, &derivation);
    EXPECT_EQ(HostCheck(enciphered, false, {}, kCipherTwofish6, order), 0) << "under the default key";

    const CipherKey key = {1, 2, 3, 4, 5};
    p.hasDeviceKey = true;
    p.deviceKey = key;
    LegacySecurity keyed(p);
    // keyed never negotiates: holding a device key is enough to make the reply enciphered under
    // it.
    EXPECT_EQ(HostCheck(keyed, true, key, kCipherPlain, order), 0) << "under the device key";
    // A host with a different key, or with no key, fails the check with 115.
    EXPECT_EQ(HostCheck(keyed, true, {9}, kCipherPlain, order), 115) << "another key";
    EXPECT_EQ(HostCheck(keyed, false, {}, kCipherPlain, order), 115) << "a host without the key";
  }
}

TEST(SimLegacySecurity, KeepsTheDeviceKeyTheHostSends) {
  LegacySecurity sim(Profile());
  uint8_t caller[16];
  std::iota(caller, caller + 16, 0);
  const CipherKey r = {0xAA, 0xBB};
  // The host derives a device key from caller bytes 0 to 15 and r, then wraps it under the default
  // driver key. The simulator must unwrap it to the same value and then encipher its serial reply
  // with it.
  const CipherKey hostKey = Cipher_MakeDeviceKey(caller, r);
  const CipherKey wrapped = Cipher_WrapDeviceKey(hostKey, DriverKey_Default());
  sim.ReceiveDeviceKey(wrapped.data());
  EXPECT_TRUE(sim.HasDeviceKey());
  EXPECT_EQ(sim.DeviceKey(), hostKey);
  EXPECT_EQ(HostCheck(sim, true, hostKey, kCipherPlain, kLinkBigEndian), 0);
}

TEST(SimLegacySecurity, PayloadsDecipherUnderTheHostsSessionKey) {
  const uint8_t nonce[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  for (int cipher : {kCipherPlain, kCipherTwofish16, kCipherTwofish8, kCipherTwofish6, kCipherScrambler}) {
    for (int derivation : {kDeriveStoredKey, kDeriveNonceTwofish}) {
      LegacySecurityProfile p = Profile();
      p.hasDeviceKey = true;
      p.deviceKey = {0x10, 0x20, 0x30, 0x40};
      p.preferredCipher = uint16_t(cipher);
      p.preferredDerivation = uint16_t(derivation);
      LegacySecurity sim(p);
      uint8_t mode;
      uint16_t c, d;
      // With the preferences inside the offers 0x1F and 3, Negotiate answers with them, so the
      // simulator enciphers with this round's cipher and derivation.
      sim.Negotiate(1, 0x1F, 3, &mode, &c, &d);
      uint8_t payload[48];
      // 48 bytes are exactly three blocks, so every byte goes through the cipher.
      std::iota(payload, payload + 48, 100);
      sim.EncipherPayload(nonce, payload, sizeof payload);

      uint8_t sessionKey[16];
      // On the host side, the same nonce, device key and derivation give the same session key.
      // Deciphering blocks 0 to 2 in place must restore the values 100 to 147.
      Cipher_SessionKey(nonce, p.deviceKey.data(), derivation, sessionKey);
      CipherState host;
      host.byteOrder = p.byteOrder;
      Cipher_SetKey(host, sessionKey, cipher);
      for (uint32_t b = 0; b < 3; ++b) Cipher_DecryptBlock(host, payload + 16 * b, payload + 16 * b, b, cipher);
      for (int i = 0; i < 48; ++i) {
        ASSERT_EQ(payload[i], 100 + i) << "cipher " << cipher << " derivation " << derivation << " byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tg::sim
