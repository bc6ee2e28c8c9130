#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fake_app_link.hpp"
#include "tg/legacy/code_transfer.hpp"

namespace tg::legacy {
namespace {

using fake::Concat;
using fake::FakeAppLink;
using fake::ReplyPayload;
using fake::ScriptedReply;
using fake::U32;

// A scanner memory of 200,000 bytes behind 3600: reads answer with the
// bytes asked for, writes store them.
class ScannerMemory : public ::testing::Test {
 protected:
  FakeAppLink link;
  std::vector<uint8_t> memory = std::vector<uint8_t>(200000);
  struct Chunk {
    int direction;
    uint32_t address, length;
    bool operator==(const Chunk&) const = default;
  };
  std::vector<Chunk> chunks;
  int failAtChunk = -1;      // answer this chunk with status 7
  int acceptedAtChunk = -1;  // answer this chunk with status 40

  void SetUp() override {
    std::iota(memory.begin(), memory.end(), uint8_t(0));
    link.respond = [this](const std::vector<uint8_t>& request) {
      const int order = link.order;
      const int direction = request[2];
      const uint32_t address = Link_GetU32(request.data() + 4, order);
      const uint32_t length = Link_GetU32(request.data() + 8, order);
      const int index = int(chunks.size());
      chunks.push_back({direction, address, length});
      const uint8_t status = index == failAtChunk ? 7 : index == acceptedAtChunk ? 40 : 0;
      if (direction == kCodeWrite) {
        std::copy(request.begin() + 12, request.end(), memory.begin() + address);
        return ScriptedReply{0, ReplyPayload(3601, status, U32(length, order), order)};
      }
      std::vector<uint8_t> data(memory.begin() + address, memory.begin() + address + length);
      return ScriptedReply{0, ReplyPayload(3601, status, Concat(U32(length, order), data), order)};
    };
  }
};

TEST_F(ScannerMemory, MovesLargeKindsInChunksOf32KAndOthersIn512) {
  struct Case {
    int direction, kind;
    uint32_t length;
    std::vector<uint32_t> chunkLengths;
  };
  const Case cases[] = {
      {1, 12, 70000, {32768, 32768, 4464}}, {1, 3, 65536, {32768, 32768}}, {kCodeWrite, 12, 32769, {32768, 1}},
      {1, 1, 1200, {512, 512, 176}},        {kCodeWrite, 7, 512, {512}},   {1, 12, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.length << " bytes, direction " << c.direction);
    chunks.clear();
    std::vector<uint8_t> buffer(c.length, 0xEE);
    if (c.direction == kCodeWrite) std::iota(buffer.begin(), buffer.end(), uint8_t(100));
    uint32_t moved = 99;
    ASSERT_EQ(Code_Transfer(link, c.direction, c.kind, 1000, c.length, buffer.data(), &moved), 0);
    std::vector<Chunk> expected;
    uint32_t address = 1000;
    for (uint32_t n : c.chunkLengths) {
      expected.push_back({c.direction, address, n});
      address += n;
    }
    EXPECT_EQ(chunks, expected);
    // Reads add every chunk; a write reports its last.
    EXPECT_EQ(moved, c.direction == kCodeWrite ? (c.chunkLengths.empty() ? 0 : c.chunkLengths.back()) : c.length);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), memory.begin() + 1000)) << "the data moved";
  }
}

TEST_F(ScannerMemory, Status40EndsTheTransferAfterItsDataAndOtherFailuresAtOnce) {
  std::vector<uint8_t> buffer(70000, 0);
  uint32_t moved = 0;
  acceptedAtChunk = 1;
  EXPECT_EQ(Code_Transfer(link, 1, 12, 0, 70000, buffer.data(), &moved), 40);
  EXPECT_EQ(chunks.size(), 2u);
  EXPECT_EQ(moved, 65536u);
  EXPECT_EQ(buffer[65535], memory[65535]);

  chunks.clear();
  acceptedAtChunk = -1;
  failAtChunk = 1;
  EXPECT_EQ(Code_Transfer(link, 1, 12, 0, 70000, buffer.data(), &moved), 7);
  EXPECT_EQ(chunks.size(), 2u);
  EXPECT_EQ(moved, 0u);
}

TEST(CodeChunk, HoldsTheAnnouncedLengthToTheRequestAndToTheReply) {
  struct Case {
    const char* what;
    uint32_t announced;
    size_t carried;
    uint32_t count;
  };
  const Case cases[] = {
      {"as asked", 512, 512, 512},
      {"more than asked", 4000000000u, 512, 512},
      {"more than carried", 512, 10, 10},
      {"less than carried", 3, 512, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAppLink link;
    link.replies.push_back({0, ReplyPayload(3601, 0, Concat(U32(c.announced, 2), std::vector<uint8_t>(c.carried, 9)))});
    std::vector<uint8_t> buffer(512, 0);
    uint32_t count = 0;
    ASSERT_EQ(Code_Chunk(link, 1, 12, 0, 512, buffer.data(), &count), 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(link.receiveLimits.back(), 519u);
  }
  FakeAppLink link;
  link.replies.push_back({0, ReplyPayload(3601, 0, {1, 2})});  // too short for its length field
  uint8_t byte = 0;
  uint32_t count = 5;
  EXPECT_EQ(Code_Chunk(link, 1, 12, 0, 1, &byte, &count), 102);
  EXPECT_EQ(count, 0u);
}

TEST(CodeChunk, RequestCarriesItsFieldsInLinkOrder) {
  for (int order : {1, 2}) {
    FakeAppLink link;
    link.order = order;
    link.replies.push_back({0, ReplyPayload(3601, 0, U32(2, order), order)});
    uint8_t data[2] = {0xAB, 0xCD};
    uint32_t count = 0;
    ASSERT_EQ(Code_Chunk(link, kCodeWrite, 3, 0x01020304, 2, data, &count), 0);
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
