#include "tg/legacy/app_link.hpp"

namespace tg::legacy {

void Link_PutU16(std::vector<uint8_t>& out, uint16_t v, int byteOrder) {
  if (byteOrder == 1) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  } else {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
}

void Link_PutU32(std::vector<uint8_t>& out, uint32_t v, int byteOrder) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(byteOrder == 1 ? v >> (24 - 8 * i) : v >> (8 * i)));
}

uint16_t Link_GetU16(const uint8_t* p, int byteOrder) {
  return byteOrder == 1 ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t Link_GetU32(const uint8_t* p, int byteOrder) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[byteOrder == 1 ? i : 3 - i]) << (24 - 8 * i);
  return v;
}

int Link_Exchange(AppLink& link, const std::vector<uint8_t>& request, size_t maxReply, std::vector<uint8_t>& reply) {
  reply.clear();
  const int sent = link.Send(request);
  if (sent != 0) return sent;
  return link.Receive(maxReply, reply);
}

std::vector<uint8_t> Request_Begin(uint16_t opcode, int byteOrder) {
  std::vector<uint8_t> request;
  Link_PutU16(request, opcode, byteOrder);
  return request;
}

int Reply_Check(const std::vector<uint8_t>& reply, uint16_t opcode, size_t n, int byteOrder) {
  if (reply.size() < 3) return 102;
  if (reply[2] != 0) return reply[2];
  if (Link_GetU16(reply.data(), byteOrder) != opcode) return 103;
  if (reply.size() != n + 2) return 102;
  return 0;
}

}  // namespace tg::legacy
