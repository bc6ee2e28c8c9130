#include "tg/legacy/code_transfer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tg::legacy {
namespace {

// The scanner status that comes with the data of a transfer's last chunk.
constexpr int kAcceptedWithData = 40;

}  // namespace

uint32_t Code_ChunkSize(int kind) { return kind == 3 || kind == kCodeKindBackground ? 32768 : 512; }

int Code_Chunk(AppLink& link, int direction, int kind, uint32_t address, uint32_t length, uint8_t* data,
               uint32_t* count) {
  *count = 0;
  const int order = link.ByteOrder();
  const bool writing = direction == kCodeWrite;
  std::vector<uint8_t> request = Request_Begin(3600, order);
  request.push_back(uint8_t(direction));
  request.push_back(uint8_t(kind));
  Link_PutU32(request, address, order);
  Link_PutU32(request, length, order);
  if (writing) request.insert(request.end(), data, data + length);

  std::vector<uint8_t> reply;
  const int received = Link_Exchange(link, request, 7 + (writing ? 0 : size_t(length)), reply);
  if (received != 0) return received;
  int status = Reply_Check(reply, 3601, reply.size() - 2, order);
  if (status != 0 && status != kAcceptedWithData) return status;
  if (reply.size() < 7) return 102;
  const uint32_t announced = Link_GetU32(reply.data() + 3, order);
  uint32_t taken = std::min(announced, length);
  if (!writing) {
    taken = std::min<uint32_t>(taken, uint32_t(reply.size() - 7));
    std::copy_n(reply.data() + 7, taken, data);
  }
  *count = taken;
  return status;
}

int Code_Transfer(AppLink& link, int direction, int kind, uint32_t address, uint32_t length, uint8_t* buffer,
                  uint32_t* moved) {
  *moved = 0;
  const uint32_t chunk = Code_ChunkSize(kind);
  uint32_t total = 0, done = 0;
  while (done < length) {
    const uint32_t size = std::min(chunk, length - done);
    uint32_t count = 0;
    const int status = Code_Chunk(link, direction, kind, address + done, size, buffer + done, &count);
    if (status != 0 && status != kAcceptedWithData) return status;
    total = direction == kCodeWrite ? count : total + count;
    done += size;
    if (status == kAcceptedWithData) {
      *moved = total;
      return status;
    }
  }
  *moved = total;
  return 0;
}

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
