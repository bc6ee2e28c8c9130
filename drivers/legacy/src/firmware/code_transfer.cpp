#include "tg/legacy/code_transfer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tg::legacy {

uint32_t Code_ChunkSize(int kind) { return kind == 3 || kind == kCodeKindBackground ? 32768 : 512; }

int Code_ExecuteFrom(AppLink& link, uint32_t address) {
  const int order = link.ByteOrder();
  std::vector<uint8_t> request = Request_Begin(3602, order), reply;
  Link_PutU32(request, address, order);
  const int status = Link_Exchange(link, request, 3, reply);
  return status != 0 ? status : Reply_Check(reply, 3603, 1, order);
}

int ConfigStore_Get(AppLink& link, uint8_t* buffer, uint16_t* length) {
  *length = 0;
  const int order = link.ByteOrder();
  std::vector<uint8_t> reply;
  const int status = Link_Exchange(link, Request_Begin(3610, order), kConfigStoreCapacity + 7, reply);
  if (status != 0) return status;
  uint16_t announced = 0;
  if (reply.size() >= 5) {
    announced = Link_GetU16(reply.data() + 3, kHostOrder);
    const uint16_t taken = uint16_t(std::min<size_t>(announced, reply.size() - 5));
    std::copy_n(reply.data() + 5, taken, buffer);
    *length = taken;
  }
  return Reply_Check(reply, 3611, size_t(announced) + 5, order);
}

int ConfigStore_Reset(AppLink& link) {
  const int order = link.ByteOrder();
  std::vector<uint8_t> reply;
  const int status = Link_Exchange(link, Request_Begin(3608, order), 3, reply);
  return status != 0 ? status : Reply_Check(reply, 3609, 1, order);
}

int SetupData_Write(AppLink& link, int a, int b, int c, int d) {
  const int order = link.ByteOrder();
  std::vector<uint8_t> request = Request_Begin(3612, order), reply;
  Link_PutU16(request, uint16_t(a), kHostOrder);
  request.push_back(uint8_t(b));
  request.push_back(uint8_t(c));
  Link_PutU16(request, uint16_t(d), kHostOrder);
  const int status = Link_Exchange(link, request, 3, reply);
  return status != 0 ? status : Reply_Check(reply, 3613, 1, order);
}

int Rs232_Send(AppLink& link, uint32_t n, const uint8_t* data, uint32_t* answerLength, uint8_t* answer) {
  if (n > kRs232MaxBytes) return 108;
  const int order = link.ByteOrder();
  const uint32_t capacity = *answerLength;
  *answerLength = 0;
  std::vector<uint8_t> request = Request_Begin(3604, order), reply;
  Link_PutU32(request, n, order);
  request.push_back(uint8_t(capacity));
  request.insert(request.end(), data, data + n);
  request.insert(request.end(), 5, 0);
  const int status = Link_Exchange(link, request, size_t(capacity) + 7, reply);
  if (status != 0) return status;
  if (reply.size() < 7) return 102;
  const uint32_t taken = std::min({Link_GetU32(reply.data() + 3, order), capacity, uint32_t(reply.size() - 7)});
  std::copy_n(reply.data() + 7, taken, answer);
  *answerLength = taken;
  return 0;
}

}  // namespace tg::legacy
