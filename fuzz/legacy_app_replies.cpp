// Replies of a legacy scanner to the execute, configuration-store, serial and
// application exchanges (code transfer replies are fuzzed with the other
// frame readers): whatever lengths a reply announces, nothing is
// written past the caller's buffers (each sized exactly) nor read past the
// reply. The first bytes choose the call, the caller's length, the byte
// order and the receive status; the rest is the reply payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../drivers/legacy/src/firmware/tests/fake_app_link.hpp"
#include "firmware/applications.hpp"
#include "firmware/code_transfer.hpp"

namespace {

using namespace tg::legacy;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int call = data[0] % 8;
  const uint32_t capacity = uint32_t(data[1] | data[2] << 8) % 2048;
  fake::FakeAppLink link;
  link.order = (data[3] & 1) ? 1 : 2;
  const int status = (data[3] & 2) ? 101 : 0;
  const uint16_t sub = uint16_t(data[4] % 26);
  link.replies.push_back({status, std::vector<uint8_t>(data + 5, data + size)});

  std::vector<uint8_t> out(capacity), input(capacity);
  uint32_t length = capacity;
  const uint8_t nonce[16] = {};
  IdentityCipher cipher;
  switch (call) {
    case 1: {
      std::vector<uint8_t> store(kConfigStoreCapacity);
      uint16_t storeLength = 0;
      ConfigStore_Get(link, store.data(), &storeLength);
      break;
    }
    case 2:
      Rs232_Send(link, std::min(capacity, kRs232MaxBytes), input.data(), &length, out.data());
      break;
    case 3:
      Mob_Call(link, {true, true}, cipher, sub, capacity, input.data(), &length, out.data(), nonce);
      break;
    case 4:
      App_Call(link, 4002, sub, capacity, input.data(), &length, out.data(), 0);
      break;
    case 5:
      CardReader_Call(link, {true, true}, sub, capacity, input.data(), &length, out.data(), 0);
      break;
    default:
      Code_ExecuteFrom(link, capacity);
      break;
  }
  return 0;
}
