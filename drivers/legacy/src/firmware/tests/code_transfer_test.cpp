/*
 * Checks code-transfer replies and request layout, the serial pass-through and the configuration
 * store against FakeAppLink. Each test scripts reply payloads, then inspects the counts returned,
 * the request bytes sent and the reply limit passed to each receive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fake_app_link.hpp"
#include "firmware/code_transfer.hpp"
#include "protocol/opcodes.hpp"

namespace tg::legacy {
namespace {

using fake::Concat;
using fake::FakeAppLink;
using fake::ReplyPayload;
using fake::U32;

// A full reply must carry the chunk asked for; a short last block comes with
// status 40 and is taken as far as it reaches.
TEST(CodeReply, HoldsTheAnnouncedLengthToTheRequestAndToTheReply) {
  struct Case {
    const char* what;
    uint8_t status;
    uint32_t announced;
    size_t carried;
    int result;
    uint32_t count;
  };
  // The count is the smallest of the chunk asked (512), the announced length and the carried
  // bytes. Carrying fewer than asked gives 102 with a count of 0, unless the status is 40; then
  // the 40 is returned with the 10 bytes taken.
  const Case cases[] = {
      {"as asked", 0, 512, 512, 0, 512},          {"more than asked", 0, 4000000000u, 512, 0, 512},
      {"more than carried", 40, 512, 10, 40, 10}, {"short without status 40", 0, 512, 10, 102, 0},
      {"less than carried", 0, 3, 512, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAppLink link;
    link.replies.push_back(
        {0, ReplyPayload(3601, c.status, Concat(U32(c.announced, 2), std::vector<uint8_t>(c.carried, 9)))});
    std::vector<uint8_t> buffer(512, 0);
    size_t count = 0;
    ASSERT_EQ(Proto_ReadCodeTransfer(link, 1, 512, buffer.data(), buffer.size(), &count), c.result);
    EXPECT_EQ(count, c.count);
    // 519 = 512 data + 2 opcode + 1 status + 4 length.
    EXPECT_EQ(link.receiveLimits.back(), 519u);
  }
  FakeAppLink link;
  link.replies.push_back({0, ReplyPayload(3601, 0, {1, 2})});  // too short for its length field
  uint8_t byte = 0;
  size_t count = 5;
  // The stale count of 5 must be cleared to 0 on failure.
  EXPECT_EQ(Proto_ReadCodeTransfer(link, 1, 1, &byte, 1, &count), 102);
  EXPECT_EQ(count, 0u);
}

TEST(CodeRequest, CarriesItsFieldsInLinkOrder) {
  for (int order : {1, 2}) {
    FakeAppLink link;
    link.order = order;
    link.replies.push_back({0, ReplyPayload(3601, 0, U32(2, order), order)});
    uint8_t data[2] = {0xAB, 0xCD};
    size_t count = 0;
    ASSERT_EQ(Proto_SendCodeTransfer(link, kCodeWrite, 3, 0x01020304, 2, data), 0);
    ASSERT_EQ(Proto_ReadCodeTransfer(link, kCodeWrite, 2, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 2u) << "a write reports the length field";
    // Opcode 3600 (0x0E10), then the single bytes 2 and 3 from kCodeWrite and the kind, the
    // address 0x01020304, the length 2 and the data. Only the 16- and 32-bit fields swap between
    // the two orders.
    const std::vector<uint8_t> expected =
        order == 1 ? std::vector<uint8_t>{0x0E, 0x10, 2, 3, 1, 2, 3, 4, 0, 0, 0, 2, 0xAB, 0xCD}
                   : std::vector<uint8_t>{0x10, 0x0E, 2, 3, 4, 3, 2, 1, 2, 0, 0, 0, 0xAB, 0xCD};
    EXPECT_EQ(link.sent.at(0), expected) << "byte order " << order;
  }
}

TEST(Rs232, RefusesMoreThan512BytesAndHoldsTheAnswerToTheCallersBuffer) {
  FakeAppLink link;
  std::vector<uint8_t> data(513, 1), answer(8, 0);
  uint32_t answerLength = 8;
  EXPECT_EQ(Rs232_Send(link, 513, data.data(), &answerLength, answer.data()), 108);
  EXPECT_TRUE(link.sent.empty());

  struct Case {
    uint32_t announced;
    size_t carried;
    uint32_t length;
  };
  // Unlike the code transfer, a short reply is not an error here: the answer length is the
  // smallest of announced, carried and the capacity of 8.
  for (const Case& c : {Case{5, 5, 5}, Case{100, 8, 8}, Case{6, 3, 3}}) {
    link.replies.push_back({0, ReplyPayload(3605, 0, Concat(U32(c.announced, 2), std::vector<uint8_t>(c.carried, 7)))});
    answerLength = 8;
    ASSERT_EQ(Rs232_Send(link, 512, data.data(), &answerLength, answer.data()), 0);
    EXPECT_EQ(answerLength, c.length) << "announced " << c.announced << ", carried " << c.carried;
  }
  // Request: opcode, n, the capacity's low byte, the data, five padding bytes.
  EXPECT_EQ(link.sent.back().size(), 512u + 12);
  EXPECT_EQ(link.sent.back()[6], 8);
  // 15 = 7 header bytes + the capacity of 8.
  EXPECT_EQ(link.receiveLimits.back(), 15u);
}

TEST(ConfigStore, TakesTheDataBeforeTheReplyIsChecked) {
  FakeAppLink link;
  std::vector<uint8_t> buffer(kConfigStoreCapacity, 0);
  uint16_t length = 0;
  // A scanner error still delivers what the reply carries.
  link.replies.push_back({0, ReplyPayload(3611, 9, {4, 0, 'a', 'b', 'c', 'd', 0, 0})});
  EXPECT_EQ(ConfigStore_Get(link, buffer.data(), &length), 9);
  // {4, 0} announces 4 bytes.
  EXPECT_EQ(length, 4);
  EXPECT_EQ(buffer[3], 'd');
  // A length beyond the reply takes what is there and fails the check.
  link.replies.push_back({0, ReplyPayload(3611, 0, {0xFF, 0xFF, 'x', 'y'})});
  EXPECT_EQ(ConfigStore_Get(link, buffer.data(), &length), 102);
  EXPECT_EQ(length, 2);
  link.replies.push_back({0, ReplyPayload(3611, 0, {2, 0, 'x', 'y', 0, 0})});
  EXPECT_EQ(ConfigStore_Get(link, buffer.data(), &length), 0);
  EXPECT_EQ(length, 2);
}

}  // namespace
}  // namespace tg::legacy
