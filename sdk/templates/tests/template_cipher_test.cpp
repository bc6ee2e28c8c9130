#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "template_fixtures.hpp"
#include "tg/platform/settings.hpp"
#include "tg/templates/blowfish.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"
#include "tg/templates/template_cipher.hpp"

namespace tg::templates {
namespace {

using namespace testing;

// ---- standard Blowfish, to check the block routine and the key expansion --

// Fixed point numbers of one integer word and kWords fraction words.
constexpr int kWords = 18 + 4 * 256 + 4;  // the standard start state and guard words
using Fixed = std::vector<uint32_t>;

void DivideBy(Fixed& a, uint32_t d) {
  uint64_t rest = 0;
  for (uint32_t& w : a) {
    const uint64_t cur = (rest << 32) | w;
    w = uint32_t(cur / d);
    rest = cur % d;
  }
}

void AddTo(Fixed& a, const Fixed& b, bool subtract) {
  int64_t carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    int64_t v = int64_t(a[i]) + (subtract ? -int64_t(b[i]) : int64_t(b[i])) + carry;
    carry = v < 0 ? -1 : (v >> 32);
    a[i] = uint32_t(v);
  }
}

bool IsZero(const Fixed& a) {
  for (uint32_t w : a) {
    if (w) return false;
  }
  return true;
}

// atan(1/x) = sum of (-1)^k / ((2k + 1) x^(2k+1)).
Fixed ArcTanInverse(uint32_t x) {
  Fixed power(kWords + 1, 0), sum(kWords + 1, 0);
  power[0] = 1;
  DivideBy(power, x);
  for (uint32_t k = 0; !IsZero(power); ++k) {
    Fixed term = power;
    DivideBy(term, 2 * k + 1);
    AddTo(sum, term, k % 2 == 1);
    DivideBy(power, x * x);
  }
  return sum;
}

// Blowfish's start state: the fraction words of pi = 16 atan(1/5) - 4 atan(1/239).
BlowfishState StandardStartState() {
  Fixed a = ArcTanInverse(5), b = ArcTanInverse(239);
  Fixed pi(kWords + 1, 0);
  for (int i = 0; i < 16; ++i) AddTo(pi, a, false);
  for (int i = 0; i < 4; ++i) AddTo(pi, b, true);
  BlowfishState st{};
  std::memcpy(st.p, &pi[1], sizeof st.p);
  std::memcpy(st.s, &pi[1 + kBlowfishSubkeys], sizeof st.s);
  return st;
}

TEST(Blowfish, StartingFromPiGivesStandardBlowfish) {
  const BlowfishState start = StandardStartState();
  ASSERT_EQ(start.p[0], 0x243F6A88u);
  ASSERT_EQ(start.s[3][255], 0x3AC372E6u);
  struct Case {
    const char* key;  // 8 bytes, repeated to 16
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  for (const Case& c : cases) {
    const Bytes k = Hex(std::string(c.key) + c.key);
    CipherKey key;
    std::copy(k.begin(), k.end(), key.begin());
    BlowfishState st = start;
    Blowfish_ExpandKey(st, key);
    Bytes block = Hex(c.plain);
    Blowfish_Block(st, block.data());
    EXPECT_EQ(block, Hex(c.cipher)) << c.key;
    Blowfish_ReverseSubkeys(st);
    Blowfish_Block(st, block.data());
    EXPECT_EQ(block, Hex(c.plain)) << c.key;
  }
  // A 16-byte key of distinct bytes.
  BlowfishState st = start;
  Blowfish_ExpandKey(st, kDefaultCipherConstant);
  Bytes block = {'F', 'M', 'R', 0, ' ', '2', '0', 0};
  Blowfish_Block(st, block.data());
  EXPECT_EQ(block, Hex("7D0A69A5C669CFD4"));
}

// ---- the template cipher ----

TemplateCipher CipherWith(const Bytes& session) {
  TemplateCipher cipher{kDefaultCipherConstant, {}};
  TemplateCipher_SetSessionKey(cipher, 1, session.data());
  return cipher;
}

const Bytes kSession = Hex("0102030405060708090A0B0C0D0E0F10");

TEST(TemplateCipher, EnciphersWithTheZeroStartedScheduleOfSessionKeyXorConstant) {
  TemplateCipher cipher = CipherWith(kSession);
  const CipherKey key = TemplateCipher_Key(cipher);
  EXPECT_EQ(Bytes(key.begin(), key.end()), Hex("53676F61647562253E24323F20494D42"));
  Bytes data = Hex("464D5200 20323000 00000012 ABCDEF01");
  size_t length = data.size();
  ASSERT_EQ(TemplateCipher_Encipher(cipher, data, length), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(data, Hex("192EC79092B62FEB A7F6A91FAD222661"));
}

TEST(TemplateCipher, SavedRecordOf210BytesComesBackIn216AndReadsWithTheSameKeyOnly) {
  const Bytes clear = Write(Iso19794p2v2005Codec(RecordFormat::Record), *SetWithMinutiae(30), false);
  ASSERT_EQ(clear.size(), 210u);
  const TemplateCipher cipher = CipherWith(kSession);
  EXPECT_EQ(TemplateCipher_EncipheredLength(cipher, 210), 216u);
  Bytes buffer = clear;
  buffer.resize(TemplateCipher_EncipheredLength(cipher, clear.size()), 0xEE);
  size_t length = clear.size();
  ASSERT_EQ(TemplateCipher_Encipher(cipher, buffer, length), 0);
  ASSERT_EQ(length, 216u);
  EXPECT_NE(Bytes(buffer.begin(), buffer.begin() + 210), clear);

  Bytes same = buffer;
  ASSERT_TRUE(TemplateCipher_Decipher(cipher, same));
  EXPECT_EQ(Bytes(same.begin(), same.begin() + 210), clear);
  EXPECT_EQ(Bytes(same.begin() + 210, same.end()), Bytes(6, 0));
  auto set = NewSet();
  EXPECT_EQ(Iso19794p2v2005Codec(RecordFormat::Record).Read(same, *set), status::kOk);
  EXPECT_EQ(set->views[0].minutiaeCount, 30);

  Bytes other = buffer;
  Bytes otherSession = kSession;
  otherSession[15] ^= 1;
  ASSERT_TRUE(TemplateCipher_Decipher(CipherWith(otherSession), other));
  EXPECT_NE(Iso19794p2v2005Codec(RecordFormat::Record).Read(other, *set), status::kOk);
}

// Runs under different keys in turn: each uses its own key, not the one
// before it.
TEST(TemplateCipher, EachRunUsesItsOwnKey) {
  const Bytes clear = Write(Iso19794p2v2005Codec(RecordFormat::Record), *SetWithMinutiae(30), false);
  Bytes otherSession = kSession;
  otherSession[0] ^= 0x80;
  const TemplateCipher ciphers[2] = {CipherWith(kSession), CipherWith(otherSession)};
  Bytes enciphered[2];
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 2; ++k) {
      Bytes buffer = clear;
      buffer.resize(216);
      size_t length = clear.size();
      ASSERT_EQ(TemplateCipher_Encipher(ciphers[k], buffer, length), 0);
      if (round == 0) enciphered[k] = buffer;
      EXPECT_EQ(buffer, enciphered[k]) << "round " << round << ", key " << k;
    }
  }
  EXPECT_NE(enciphered[0], enciphered[1]);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 2; ++k) {
      for (int with = 0; with < 2; ++with) {
        Bytes data = enciphered[k];
        ASSERT_TRUE(TemplateCipher_Decipher(ciphers[with], data));
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 210) == clear, k == with) << k << " under " << with;
      }
    }
  }
}

TEST(TemplateCipher, ClearRecordOfALengthNotAMultipleOf8IsParsedAsItStands) {
  const Bytes clear = Write(Iso19794p2v2005Codec(RecordFormat::Record), *SetWithMinutiae(30), false);
  Bytes data = clear;
  EXPECT_FALSE(TemplateCipher_Decipher(CipherWith(kSession), data));
  EXPECT_EQ(data, clear);
}

TEST(TemplateCipher, ZeroSessionKeyMeansClearTemplates) {
  TemplateCipher cipher{kDefaultCipherConstant, {}};
  TemplateCipher_SetSessionKey(cipher, 1, Bytes(16, 0).data());
  EXPECT_FALSE(TemplateCipher_Active(cipher));
  TemplateCipher_SetSessionKey(cipher, 1, kSession.data());
  EXPECT_TRUE(TemplateCipher_Active(cipher));
  TemplateCipher_SetSessionKey(cipher, 0, kSession.data());
  EXPECT_FALSE(TemplateCipher_Active(cipher));

  const Bytes clear = Write(Iso19794p2v2005Codec(RecordFormat::Record), *SetWithMinutiae(30), false);
  Bytes data = clear;
  size_t length = data.size();
  EXPECT_EQ(TemplateCipher_EncipheredLength(cipher, length), 210u);
  EXPECT_EQ(TemplateCipher_Encipher(cipher, data, length), 0);
  EXPECT_EQ(length, 210u);
  EXPECT_FALSE(TemplateCipher_Decipher(cipher, data));
  EXPECT_EQ(data, clear);
}

TEST(TemplateCipher, EncipheringNeedsRoomForThePadding) {
  const TemplateCipher cipher = CipherWith(kSession);
  Bytes data(210, 0x5A);
  size_t length = data.size();
  EXPECT_EQ(TemplateCipher_Encipher(cipher, data, length), 1);
  EXPECT_EQ(length, 210u);
  EXPECT_EQ(data, Bytes(210, 0x5A));
}

// ---- the constant as a machine setting ----

class CipherConstantSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("templates_settings_" + std::to_string(::getpid()) + ".conf");
    ::setenv(platform::kSettingsPathVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(platform::kSettingsPathVariable);
    std::filesystem::remove(path_);
  }
  void WriteSettings(const std::string& text) { std::ofstream(path_) << text; }

  std::filesystem::path path_;
};

TEST_F(CipherConstantSetting, DefaultIsTheBuiltInTextAndTheSessionKeyStartsZero) {
  TemplateCipher cipher{};
  cipher.sessionKey.fill(7);
  EXPECT_EQ(TemplateCipher_Init(cipher), 0);
  EXPECT_EQ(cipher.constant, kDefaultCipherConstant);
  EXPECT_FALSE(TemplateCipher_Active(cipher));
}

TEST_F(CipherConstantSetting, SettingOf32HexDigitsReplacesTheConstant) {
  WriteSettings("# templates\nTemplateCipherConstant = 00112233445566778899aabbccddEEFF\n");
  TemplateCipher cipher{};
  EXPECT_EQ(TemplateCipher_Init(cipher), 0);
  const Bytes expected = Hex("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(Bytes(cipher.constant.begin(), cipher.constant.end()), expected);
}

TEST_F(CipherConstantSetting, InvalidSettingFallsBackToTheBuiltInTextAndSaysSo) {
  for (const char* value :
       {"0011", "00112233445566778899aabbccddeeff00", "00112233445566778899aabbccddeefg", "Release-7.93-GBR"}) {
    WriteSettings(std::string("TemplateCipherConstant = ") + value + "\n");
    TemplateCipher cipher{};
    EXPECT_EQ(TemplateCipher_Init(cipher), 1) << value;
    EXPECT_EQ(cipher.constant, kDefaultCipherConstant) << value;
  }
}

}  // namespace
}  // namespace tg::templates
