/*
 * Tests for the link cipher layer: the scrambler against hand-worked blocks, block index
 * wrap-around, round trips for every cipher mode, session key derivation, serial reply checking,
 * device key making and wrapping, random word filling, and driver keys read from a settings file.
 * The serial tests build a scanner reply with SerialReply and hand it to Cipher_VerifySerialReply
 * under a table of key setups. The settings tests point the settings environment variable at a
 * per-process temporary file, which the fixture creates and removes around each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "cipher/driver_keys.hpp"
#include "cipher/link_cipher.hpp"
#include "cipher/random_words.hpp"

namespace tg::legacy {
namespace {

using Block = std::array<uint8_t, 16>;

// Bytes 0 to 15; the plaintext of most tests and the block the hand-worked scrambler results start
// from.
Block Counting() {
  Block b{};
  std::iota(b.begin(), b.end(), 0);
  return b;
}

// Decimal bytes separated by spaces, so a failed EXPECT_EQ prints both blocks readably.
std::string Show(const Block& b) {
  std::string s;
  for (uint8_t v : b) s += std::to_string(v) + " ";
  return s;
}

// ---- the scrambler ---------------------------------------------------------

struct ScramblerCase {
  const char* name;
  Block key;
  int byteOrder;
  uint32_t index;
  Block expected;  // the counting block 0..15 enciphered, worked out by hand
};

// With index 33 giving the same block as index 1, this table agrees with the modulo-32 test below.
const ScramblerCase kScramblerCases[] = {
    // Every swap exchanges with byte 0, every XOR is neutral.
    {"zero key", {}, kLinkLittleEndian, 0, {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {"zero key big-endian", {}, kLinkBigEndian, 7, {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    // Words 04030201 ... turned by one bit: no bit crosses a byte, so both
    // byte orders agree.
    {"counting key, index 1",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     kLinkLittleEndian,
     1,
     {0x0D, 0x00, 0x05, 0x00, 0x03, 0x00, 0x0F, 0x12, 0x19, 0x1E, 0x13, 0x1E, 0x17, 0x12, 0x1E, 0x27}},
    // Key byte 0x81 turned by one bit: little-endian 00000081 -> 00000102
    // (D = 0x00000102), big-endian 81000000 -> 02000001 (D = 0x01000002).
    {"high bit, little-endian",
     {0x81},
     kLinkLittleEndian,
     1,
     {0x0D, 0x00, 0x02, 0x00, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {"high bit, big-endian",
     {0x81},
     kLinkBigEndian,
     1,
     {0x0D, 0x03, 0x01, 0x03, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    // Index 33 turns like index 1.
    {"high bit, index 33",
     {0x81},
     kLinkBigEndian,
     33,
     {0x0D, 0x03, 0x01, 0x03, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
};

// Each case must give its expected block and decrypt back to the counting block with the same key,
// byte order and index.
TEST(Scrambler, EnciphersTheHandWorkedBlocksAndBack) {
  for (const ScramblerCase& c : kScramblerCases) {
    const Block plain = Counting();
    Block cipher{}, back{};
    Scrambler_Encrypt(c.key.data(), c.byteOrder, c.index, plain.data(), cipher.data());
    EXPECT_EQ(Show(cipher), Show(c.expected)) << c.name;
    Scrambler_Decrypt(c.key.data(), c.byteOrder, c.index, cipher.data(), back.data());
    EXPECT_EQ(Show(back), Show(plain)) << c.name;
  }
}

// Index 32 must repeat index 0, while index 1 must differ, so the index counts modulo 32 rather
// than being ignored.
TEST(Scrambler, BlockIndexCountsModulo32) {
  const Block key = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21};
  const Block plain = Counting();
  Block at0{}, at32{}, at1{};
  Scrambler_Encrypt(key.data(), kLinkLittleEndian, 0, plain.data(), at0.data());
  Scrambler_Encrypt(key.data(), kLinkLittleEndian, 32, plain.data(), at32.data());
  Scrambler_Encrypt(key.data(), kLinkLittleEndian, 1, plain.data(), at1.data());
  EXPECT_EQ(Show(at0), Show(at32));
  EXPECT_NE(Show(at0), Show(at1));
}

// ---- modes and session keys -----------------------------------------------

TEST(LinkCipher, EveryModeRoundTripsAndUnknownModesWriteNothing) {
  const Block key = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA};
  const Block plain = Counting();
  // Plain mode must leave the block unchanged, every other mode must change it, and every mode
  // must decrypt back; index 3 is passed as the block index.
  for (int mode : {kCipherPlain, kCipherTwofish16, kCipherTwofish8, kCipherTwofish6, kCipherScrambler}) {
    CipherState state;
    state.byteOrder = kLinkBigEndian;
    Cipher_SetKey(state, key.data(), mode);
    Block cipher{}, back{};
    Cipher_EncryptBlock(state, cipher.data(), plain.data(), 3, mode);
    if (mode == kCipherPlain) {
      EXPECT_EQ(Show(cipher), Show(plain));
    } else {
      EXPECT_NE(Show(cipher), Show(plain)) << "mode " << mode;
    }
    Cipher_DecryptBlock(state, back.data(), cipher.data(), 3, mode);
    EXPECT_EQ(Show(back), Show(plain)) << "mode " << mode;
  }
  // Modes 0, 3 and 32 are outside the known set; the output is prefilled with 0x5A and only its
  // first byte is checked to stay untouched after both calls.
  for (int mode : {0, 3, 32}) {
    CipherState state;
    Cipher_SetKey(state, key.data(), mode);
    Block out{};
    out.fill(0x5A);
    Cipher_EncryptBlock(state, out.data(), plain.data(), 0, mode);
    Cipher_DecryptBlock(state, out.data(), plain.data(), 0, mode);
    EXPECT_EQ(out[0], 0x5A) << "mode " << mode;
  }
}

TEST(LinkCipher, SessionKeyByDerivation) {
  const Block nonce = Counting();
  const Block stored = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
  Block out{};
  // kDeriveStoredKey gives the stored key as it is.
  Cipher_SessionKey(nonce.data(), stored.data(), kDeriveStoredKey, out.data());
  EXPECT_EQ(Show(out), Show(stored));

  // kDeriveNonceTwofish must equal the stored key enciphered by six-round Twofish keyed with the
  // nonce.
  Twofish six;
  six.SetKey(nonce.data(), 6);
  Block expected{};
  six.Encrypt(stored.data(), expected.data());
  Cipher_SessionKey(nonce.data(), stored.data(), kDeriveNonceTwofish, out.data());
  EXPECT_EQ(Show(out), Show(expected));

  Block untouched{};
  untouched.fill(7);
  // Derivation 3 is unknown and must leave the output alone.
  Cipher_SessionKey(nonce.data(), stored.data(), 3, untouched.data());
  EXPECT_EQ(untouched[0], 7);
}

// ---- serial check -----------------------------------------------------------

const Block kSerial = {'S', 'N', '0', '0', '4', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};

// The scanner's reply: serial and a check block whose first word, in the
// link's byte order, is the serial's byte sum; enciphered as the caller says.
std::array<uint8_t, 32> SerialReply(int byteOrder, int mode, const Block& key, uint32_t sumDelta = 0) {
  // Starting at sumDelta makes a wrong check word on purpose. The serial's bytes sum to 487
  // (0x1E7), so big-endian gives check bytes 00 00 01 E7, little-endian E7 01 00 00, and a delta
  // of 1 gives 488.
  uint32_t sum = sumDelta;
  for (uint8_t b : kSerial) sum += b;
  std::array<uint8_t, 32> plain{};
  std::copy(kSerial.begin(), kSerial.end(), plain.begin());
  for (int i = 0; i < 4; ++i)
    plain[16 + i] = uint8_t(byteOrder == kLinkBigEndian ? sum >> (24 - 8 * i) : sum >> (8 * i));
  CipherState state;
  state.byteOrder = byteOrder;
  Cipher_SetKey(state, key.data(), mode);
  std::array<uint8_t, 32> reply{};
  // The serial goes out as block 0 and the check block as block 1, each enciphered with its own
  // block index.
  Cipher_EncryptBlock(state, reply.data(), plain.data(), 0, mode);
  Cipher_EncryptBlock(state, reply.data() + 16, plain.data() + 16, 1, mode);
  return reply;
}

TEST(SerialCheck, RepliesUnderEachKey) {
  const Block defaultKey = {'d', 'e', 'f', 'a', 'u', 'l', 't'};
  const Block deviceKey = {'d', 'e', 'v', 'i', 'c', 'e'};
  struct Case {
    const char* name;
    bool deviceKeySet;
    int cipherMode;
    int byteOrder;
    std::array<uint8_t, 32> reply;
    int status;
    int expected;
  };
  // 115 is what every rejected reply expects. A device key that is set makes plain and default-key
  // replies fail, while a good reply passes the given status through, as the status 40 case shows.
  const Case cases[] = {
      {"default key", false, kCipherPlain, kLinkBigEndian, SerialReply(kLinkBigEndian, kCipherTwofish6, defaultKey), 0,
       0},
      {"default key, status 40", false, kCipherPlain, kLinkLittleEndian,
       SerialReply(kLinkLittleEndian, kCipherTwofish6, defaultKey), 40, 40},
      {"device key", true, kCipherTwofish6, kLinkBigEndian, SerialReply(kLinkBigEndian, kCipherTwofish6, deviceKey), 0,
       0},
      {"plain reply, no device key, cipher mode 1", false, kCipherPlain, kLinkBigEndian,
       SerialReply(kLinkBigEndian, kCipherPlain, {}), 0, 0},
      {"plain reply with a device key set", true, kCipherPlain, kLinkBigEndian,
       SerialReply(kLinkBigEndian, kCipherPlain, {}), 0, 115},
      {"default-key reply while a device key is set", true, kCipherTwofish6, kLinkBigEndian,
       SerialReply(kLinkBigEndian, kCipherTwofish6, defaultKey), 0, 115},
      {"stored key under its cipher mode, no key set", false, kCipherScrambler, kLinkBigEndian,
       SerialReply(kLinkBigEndian, kCipherScrambler, deviceKey), 0, 0},
      {"wrong sum", false, kCipherPlain, kLinkBigEndian, SerialReply(kLinkBigEndian, kCipherTwofish6, defaultKey, 1), 0,
       115},
      {"check word in the other byte order", false, kCipherPlain, kLinkLittleEndian,
       SerialReply(kLinkBigEndian, kCipherTwofish6, defaultKey), 0, 115},
  };
  for (const Case& c : cases) {
    SerialCheckKeys keys;
    keys.deviceKeySet = c.deviceKeySet;
    // The device key is always filled in, so deviceKeySet alone decides whether it counts, except
    // in the cipher-mode case where a reply under it passes with the flag clear.
    keys.deviceKey = deviceKey;
    keys.cipherMode = c.cipherMode;
    keys.defaultKey = defaultKey;
    keys.byteOrder = c.byteOrder;
    CipherState state;
    state.byteOrder = c.byteOrder;
    Block serial{};
    EXPECT_EQ(Cipher_VerifySerialReply(state, c.reply.data(), c.status, keys, serial.data()), c.expected) << c.name;
    // The serial is compared only when the call gave back the passed status, the cases where the
    // reply was accepted.
    if (c.expected == c.status) {
      EXPECT_EQ(Show(serial), Show(kSerial)) << c.name;
    }
  }
}

TEST(DeviceKey, TheScannerUnwrapsWhatTheHostKeeps) {
  const Block caller = Counting();
  const Block r = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Block defaultKey = {'d', 'e', 'f'};
  // The device key is the caller's block enciphered by six-round Twofish under r, so deciphering
  // under r must give the caller's block back.
  const CipherKey key = Cipher_MakeDeviceKey(caller.data(), r);
  Twofish underR;
  underR.SetKey(r.data(), 6);
  Block back{};
  underR.Decrypt(key.data(), back.data());
  EXPECT_EQ(Show(back), Show(caller));

  // Wrapping under the default key must be undone by Cipher_Twofish6Decrypt with that key over 16
  // bytes.
  const CipherKey wrapped = Cipher_WrapDeviceKey(key, defaultKey);
  Block unwrapped{};
  Cipher_Twofish6Decrypt(defaultKey, wrapped.data(), unwrapped.data(), 16);
  EXPECT_EQ(Show(unwrapped), Show(key));
}

// ---- random words -----------------------------------------------------------

TEST(RandomWords, FillsWholeWordsInRangeAndLeavesTheRest) {
  // Sizes cover no word, a part word, one word, words plus a tail and many words.
  for (size_t n : {0u, 3u, 4u, 18u, 64u}) {
    // Four spare bytes of 0xEE catch writes past n. For n 18, bytes 0 to 15 get four words and
    // bytes 16 to 21 must keep 0xEE.
    std::vector<uint8_t> buffer(n + 4, 0xEE);
    ASSERT_EQ(Random_Fill(buffer.data(), n), 0);
    const size_t words = n / 4;
    for (size_t w = 0; w < words; ++w) {
      // Rebuilt low byte first, the order Random_Fill writes in.
      const uint32_t v = uint32_t(buffer[4 * w]) | uint32_t(buffer[4 * w + 1]) << 8 |
                         uint32_t(buffer[4 * w + 2]) << 16 | uint32_t(buffer[4 * w + 3]) << 24;
      EXPECT_GE(v, 1u);
      EXPECT_LE(v, kRandomWordMax);
    }
    for (size_t i = 4 * words; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "n " << n << " byte " << i;
  }
}

// ---- keys from the settings -------------------------------------------------

class DriverKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing a directory.
    dir_ = std::filesystem::temp_directory_path() / ("legacy_keys_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "settings.conf").string();
    // The driver-key functions are pointed at this file through the environment variable, and
    // TearDown clears it again.
    setenv("TESSARIGON_SETTINGS", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TESSARIGON_SETTINGS");
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream replaces the file's contents and closes at the end of the statement, so a
  // read that follows sees the new text.
  void Write(const std::string& text) { std::ofstream(path_) << text; }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(DriverKeys, SettingsReplaceTheDefaults) {
  // An empty settings file must give the built-in keys.
  Write("");
  const CipherKey builtIn = DriverKey_Default();
  EXPECT_EQ(std::string(builtIn.begin(), builtIn.end()), "Vanty-Link-Key-1");
  const CipherKey firmware = DriverKey_Firmware();
  EXPECT_EQ(std::string(firmware.begin(), firmware.end()), "Vanty-Firmware-1");

  // Lower- and upper-case hex digits are both accepted for the default key; the four-digit
  // firmware value is too short, so the built-in firmware key stays.
  Write("LegacyDefaultKey = 000102030405060708090a0b0c0d0e0F\nLegacyFirmwareKey = 0123\n");
  EXPECT_EQ(Show(DriverKey_Default()), Show(Counting()));
  EXPECT_EQ(DriverKey_Firmware(), firmware) << "a malformed value keeps the default";
}

TEST(DriverKeyParse, AcceptsExactly32HexDigits) {
  // Exactly 32 digits pass; 31, 33 and a non-hex digit each fail.
  EXPECT_TRUE(DriverKey_Parse("00112233445566778899AABBCCDDEEFF"));
  EXPECT_FALSE(DriverKey_Parse("00112233445566778899AABBCCDDEEF"));
  EXPECT_FALSE(DriverKey_Parse("00112233445566778899AABBCCDDEEFF0"));
  EXPECT_FALSE(DriverKey_Parse("00112233445566778899AABBCCDDEEFG"));
}

}  // namespace
}  // namespace tg::legacy
