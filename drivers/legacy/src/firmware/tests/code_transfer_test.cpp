#include <gtest/gtest.h>

#include <vector>

#include "fake_app_link.hpp"
#include "tg/legacy/code_transfer.hpp"

namespace tg::legacy {
namespace {

using fake::Concat;
using fake::FakeAppLink;
using fake::ReplyPayload;
using fake::U32;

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
  for (const Case& c : {Case{5, 5, 5}, Case{100, 8, 8}, Case{6, 3, 3}}) {
    link.replies.push_back({0, ReplyPayload(3605, 0, Concat(U32(c.announced, 2), std::vector<uint8_t>(c.carried, 7)))});
    answerLength = 8;
    ASSERT_EQ(Rs232_Send(link, 512, data.data(), &answerLength, answer.data()), 0);
    EXPECT_EQ(answerLength, c.length) << "announced " << c.announced << ", carried " << c.carried;
  }
  // Request: opcode, n, the capacity's low byte, the data, five padding bytes.
  EXPECT_EQ(link.sent.back().size(), 512u + 12);
  EXPECT_EQ(link.sent.back()[6], 8);
  EXPECT_EQ(link.receiveLimits.back(), 15u);
}

TEST(ConfigStore, TakesTheDataBeforeTheReplyIsChecked) {
  FakeAppLink link;
  std::vector<uint8_t> buffer(kConfigStoreCapacity, 0);
  uint16_t length = 0;
  // A scanner error still delivers what the reply carries.
  link.replies.push_back({0, ReplyPayload(3611, 9, {4, 0, 'a', 'b', 'c', 'd', 0, 0})});
  EXPECT_EQ(ConfigStore_Get(link, buffer.data(), &length), 9);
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
