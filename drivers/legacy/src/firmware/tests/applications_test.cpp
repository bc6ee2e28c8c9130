/*
 * Drives the application calls against FakeAppLink with an XOR cipher. It covers the
 * match-on-board tables, refusal before any send, enciphered input padding and request layout, and
 * enciphered output held to the caller's buffer. It also covers the reply time-out and its
 * restoring, the tolerance of a wrong byte sum, and the announced-length checks of App_Call and
 * CardReader_Call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fake_app_link.hpp"
#include "firmware/applications.hpp"

namespace tg::legacy {
namespace {

using fake::Concat;
using fake::FakeAppLink;
using fake::ReplyPayload;

// XOR with the block index + 1: a wrong index or a missed block shows.
class XorCipher : public PayloadCipher {
 public:
  void Encipher(uint8_t* data, size_t n) override {
    // Byte i is XORed with i/16 + 1, so bytes 0 to 15 get 1 and byte 16 gets 2. XOR twice restores
    // the data, so Decipher is the same call.
    for (size_t i = 0; i < n; ++i) data[i] ^= uint8_t(i / 16 + 1);
  }
  void Decipher(uint8_t* data, size_t n) override { Encipher(data, n); }
};

// Distinct non-zero bytes, so the nonce's copy inside the request can be located.
const uint8_t kNonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const AppSecurity kSecure{true, true};

std::vector<uint8_t> HostU32(uint32_t v) { return fake::U32(v, 2); }

// 4001 reply: length (host), one byte, then the data.
std::vector<uint8_t> MobReply(uint32_t announced, const std::vector<uint8_t>& data, uint8_t status = 0) {
  return ReplyPayload(4001, status, Concat(Concat(HostU32(announced), {0}), data));
}

std::vector<uint8_t> Enciphered(std::vector<uint8_t> plain) {
  XorCipher cipher;
  // Only whole blocks are enciphered; a tail shorter than 16 bytes is left plain.
  cipher.Encipher(plain.data(), plain.size() / 16 * 16);
  return plain;
}

TEST(MobTables, SubCommandPropertiesAndExtraTimes) {
  struct Case {
    uint16_t sub;
    bool in, out, variable;
    int extraMs;
  };
  // Enciphered input is 3, 9, 10, 11 and 22. Sub-command 18 is the only enciphered output of fixed
  // length.
  const Case cases[] = {
      {1, false, false, false, 0},      {3, true, false, false, 0},       {4, false, false, false, 1000},
      {9, true, false, false, 0},       {10, true, false, false, 0},      {11, true, false, false, 0},
      {12, false, false, false, 10000}, {13, false, false, false, 10000}, {14, false, false, false, 5000},
      {15, false, true, true, 0},       {16, false, true, true, 0},       {17, false, true, true, 0},
      {18, false, true, false, 1000},   {19, false, true, true, 0},       {20, false, false, false, 120000},
      {21, false, true, true, 0},       {22, true, false, false, 25000},  {23, false, false, false, 5000},
      {24, false, false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mob_EncryptedInput(c.sub), c.in) << c.sub;
    EXPECT_EQ(Mob_EncryptedOutput(c.sub), c.out) << c.sub;
    EXPECT_EQ(Mob_VariableOutput(c.sub), c.variable) << c.sub;
    EXPECT_EQ(Mob_ExtraTimeoutMs(c.sub), c.extraMs) << c.sub;
  }
}

TEST(Mob, IsRefusedWithoutNegotiationOrDeviceKey) {
  FakeAppLink link;
  XorCipher cipher;
  uint32_t outLength = 0;
  // {negotiated, deviceKeySet}: a missing negotiation gives 104 and a missing key 105, and neither
  // call sends anything.
  EXPECT_EQ(Mob_Call(link, {false, true}, cipher, 1, 0, nullptr, &outLength, nullptr, kNonce), 104);
  EXPECT_EQ(Mob_Call(link, {true, false}, cipher, 1, 0, nullptr, &outLength, nullptr, kNonce), 105);
  EXPECT_EQ(CardReader_Call(link, {false, true}, 1, 0, nullptr, &outLength, nullptr, 0), 104);
  EXPECT_EQ(CardReader_Call(link, {true, false}, 1, 0, nullptr, &outLength, nullptr, 0), 105);
  EXPECT_TRUE(link.sent.empty());
}

TEST(Mob, EncipheredInputIsCopiedAndZeroPaddedToWholeBlocks) {
  FakeAppLink link;
  XorCipher cipher;
  link.replies.push_back({0, MobReply(0, {})});
  // The caller's 20 bytes end exactly where its buffer ends (no read beyond).
  std::vector<uint8_t> data(20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xA0 + i);
  uint32_t outLength = 0;
  ASSERT_EQ(Mob_Call(link, kSecure, cipher, 3, 20, data.data(), &outLength, nullptr, kNonce), 0);
  const std::vector<uint8_t>& request = link.sent.at(0);
  // 56 bytes: opcode 2, sub-command 2, length 4, nonce 16, then the 20 data bytes padded to 32.
  ASSERT_EQ(request.size(), 2u + 2 + 4 + 16 + 32);
  EXPECT_EQ(Wire_Get16(request.data() + 2, 2), 3);
  // 36 counts the nonce and the caller's 20 bytes, not the 32 padded ones.
  EXPECT_EQ(Wire_Get32(request.data() + 4, 2), 36u) << "length field: n + 16";
  EXPECT_TRUE(std::equal(kNonce, kNonce + 16, request.begin() + 8));
  std::vector<uint8_t> plain(request.begin() + 24, request.end());
  cipher.Decipher(plain.data(), plain.size());
  std::vector<uint8_t> expected = data;
  // The padding must be zeros, enciphered along with the data.
  expected.resize(32, 0);
  EXPECT_EQ(plain, expected);

  // A sub-command with neither enciphered: length n and the plain data, no nonce.
  link.replies.push_back({0, MobReply(0, {})});
  ASSERT_EQ(Mob_Call(link, kSecure, cipher, 1, 20, data.data(), &outLength, nullptr, kNonce), 0);
  EXPECT_EQ(link.sent.at(1).size(), 2u + 2 + 4 + 20);
  EXPECT_EQ(Wire_Get32(link.sent.at(1).data() + 4, 2), 20u);
}

TEST(Mob, EncipheredOutputReachesTheCallerOnlyUpToItsLength) {
  struct Case {
    const char* what;
    uint16_t sub;
    uint32_t outLength, announced;
    size_t carried;  // enciphered bytes in the reply
    int status;
    uint32_t resultLength;
  };
  // Fixed output (18) needs the announced length to equal *outLength and enough blocks to hold it
  // (20 needs 32). Variable output (15) takes any announced length up to *outLength that the
  // carried bytes cover. On 102, *outLength keeps the caller's 20.
  const Case cases[] = {
      {"fixed, odd length", 18, 20, 20, 32, 0, 20},
      {"fixed, length differs", 18, 20, 19, 32, 102, 20},
      {"variable, shorter", 15, 20, 10, 16, 0, 10},
      {"variable, longer than the caller's", 15, 20, 21, 32, 102, 20},
      {"variable, announced past the data", 15, 20, 20, 16, 102, 20},
      {"fixed, reply one block short", 18, 20, 20, 16, 102, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> plain(c.carried);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i + 1);
    FakeAppLink link;
    link.replies.push_back({0, MobReply(c.announced, Enciphered(plain))});
    XorCipher cipher;
    // The guard bytes must stay 0xEE: 32 bytes are deciphered, but only the caller's count may be
    // copied out.
    std::vector<uint8_t> out(c.outLength + 4, 0xEE);  // four guard bytes
    uint32_t outLength = c.outLength;
    ASSERT_EQ(Mob_Call(link, kSecure, cipher, c.sub, 0, nullptr, &outLength, out.data(), kNonce), c.status);
    EXPECT_EQ(outLength, c.resultLength);
    for (uint32_t i = c.outLength; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "guard byte " << i;
    if (c.status == 0) {
      for (uint32_t i = 0; i < c.resultLength; ++i) EXPECT_EQ(out[i], plain[i]) << "byte " << i;
    }
  }
}

TEST(Mob, RaisesTheTimeOutOnlyForTheReplyAndAlwaysRestoresIt) {
  XorCipher cipher;
  struct Case {
    uint16_t sub;
    bool answered;
    int during;
  };
  // Sub 20 adds 120000 ms to the fake's 1000. Exactly one receive is recorded at 121000. The
  // time-out is back at 1000 afterwards, even when no reply comes and the fake returns 114.
  for (const Case& c : {Case{20, true, 121000}, Case{20, false, 121000}, Case{1, true, 1000}}) {
    FakeAppLink link;
    if (c.answered) link.replies.push_back({0, MobReply(0, {})});
    uint32_t outLength = 0;
    Mob_Call(link, kSecure, cipher, c.sub, 0, nullptr, &outLength, nullptr, kNonce);
    EXPECT_EQ(link.receiveTimeouts, std::vector<int>{c.during}) << "sub " << c.sub;
    EXPECT_EQ(link.timeout, 1000) << "sub " << c.sub;
  }
}

TEST(Mob, AWrongByteSumPassesOnlyForLargeEncipheredReplies) {
  XorCipher cipher;
  struct Case {
    uint32_t outLength;
    int status;
  };
  // Both receives report status 101. With 50000 bytes the call succeeds; with 49984, one block
  // fewer, the 101 is returned.
  for (const Case& c : {Case{50000, 0}, Case{49984, 101}}) {
    FakeAppLink link;
    // Rounded up to whole blocks; both sizes are already multiples of 16.
    const uint32_t blocks = (c.outLength + 15) / 16 * 16;
    link.replies.push_back({101, MobReply(c.outLength, std::vector<uint8_t>(blocks, 0))});
    std::vector<uint8_t> out(c.outLength);
    uint32_t outLength = c.outLength;
    EXPECT_EQ(Mob_Call(link, kSecure, cipher, 18, 0, nullptr, &outLength, out.data(), kNonce), c.status) << c.outLength;
  }
}

TEST(AppCall, HoldsTheAnnouncedLengthToTheCallersBufferAndTheReply) {
  struct Case {
    const char* what;
    uint32_t outLength, announced;
    size_t carried;
    int status;
    uint32_t resultLength;
  };
  // The reply opcode is the request's + 1. Announced 11 exceeds the buffer of 10, and announced 8
  // exceeds the 6 carried; both give 102 with *outLength left at 10.
  const Case cases[] = {
      {"fits", 10, 6, 6, 0, 6},
      {"longer than the caller's", 10, 11, 10, 102, 10},
      {"announced past the data", 10, 8, 6, 102, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t opcode : {4002, 4004}) {
      FakeAppLink link;
      link.replies.push_back(
          {0, ReplyPayload(uint16_t(opcode + 1), 0,
                           Concat(Concat(HostU32(c.announced), {0}), std::vector<uint8_t>(c.carried, 0x42)))});
      std::vector<uint8_t> out(c.outLength, 0);
      uint32_t outLength = c.outLength;
      EXPECT_EQ(App_Call(link, opcode, 7, 0, nullptr, &outLength, out.data(), 500), c.status);
      EXPECT_EQ(outLength, c.resultLength);
      // extraMs 500 on top of the fake's 1000 gives 1500 at the receive.
      EXPECT_EQ(link.receiveTimeouts, std::vector<int>{1500});
      EXPECT_EQ(link.timeout, 1000);
    }
  }
  // The card reader takes exactly the caller's count, whatever the length field says.
  FakeAppLink link;
  // Announced 999 but 3 carried: the three bytes are taken because *outLength asks for 3.
  link.replies.push_back({0, ReplyPayload(4007, 0, Concat(Concat(HostU32(999), {0}), {1, 2, 3}))});
  uint8_t out[3] = {};
  uint32_t outLength = 3;
  EXPECT_EQ(CardReader_Call(link, kSecure, 1, 0, nullptr, &outLength, out, 0), 0);
  EXPECT_EQ(out[2], 3);
  // Two bytes for a count of 3 give 102.
  link.replies.push_back({0, ReplyPayload(4007, 0, Concat(Concat(HostU32(3), {0}), {1, 2}))});
  EXPECT_EQ(CardReader_Call(link, kSecure, 1, 0, nullptr, &outLength, out, 0), 102);
}

}  // namespace
}  // namespace tg::legacy
