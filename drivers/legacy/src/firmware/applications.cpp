#include "tg/legacy/applications.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tg::legacy {
namespace {

size_t RoundUp16(size_t n) { return (n + 15) / 16 * 16; }

std::vector<uint8_t> CommandRequest(uint16_t opcode, uint16_t command, uint32_t lengthField, int order) {
  std::vector<uint8_t> request = Request_Begin(opcode, order);
  Link_PutU16(request, command, order);
  Link_PutU32(request, lengthField, order);
  return request;
}

// Receives a reply with the link time-out raised by extraMs, restored after.
int ReceiveWithExtra(AppLink& link, int extraMs, size_t maxReply, std::vector<uint8_t>& reply) {
  if (extraMs == 0) return link.Receive(maxReply, reply);
  const int saved = link.TimeoutMs();
  link.SetTimeoutMs(saved + extraMs);
  const int status = link.Receive(maxReply, reply);
  link.SetTimeoutMs(saved);
  return status;
}

// Status and opcode of a reply with at least a header.
int HeaderCheck(const std::vector<uint8_t>& reply, uint16_t opcode, int order) {
  return Reply_Check(reply, opcode, reply.size() < 2 ? 0 : reply.size() - 2, order);
}

int ReadMobReply(AppLink& link, PayloadCipher& session, uint16_t sub, uint32_t* outLength, uint8_t* out) {
  const int order = link.ByteOrder();
  std::vector<uint8_t> reply;
  uint32_t length = *outLength;
  if (!Mob_EncryptedOutput(sub)) {
    const int status = ReceiveWithExtra(link, Mob_ExtraTimeoutMs(sub), size_t(length) + 8, reply);
    if (status != 0) return status;
    const int check = Reply_Check(reply, 4001, size_t(length) + 6, order);
    if (check != 0) return check;
    std::copy_n(reply.data() + 8, length, out);
    return 0;
  }
  size_t blocks = RoundUp16(length);
  const int status = ReceiveWithExtra(link, Mob_ExtraTimeoutMs(sub), blocks + 8, reply);
  if (status != 0 && !(status == 101 && reply.size() >= kAppBadSumTolerated)) return status;
  const int header = HeaderCheck(reply, 4001, order);
  if (header != 0) return header;
  if (reply.size() < 8) return 102;
  const uint32_t announced = Link_GetU32(reply.data() + 3, kHostOrder);
  if (Mob_VariableOutput(sub)) {
    if (announced > length) return 102;
    length = announced;
    blocks = reply.size() - 8;
  } else if (announced != length) {
    return 102;
  }
  const int check = Reply_Check(reply, 4001, blocks + 6, order);
  if (check != 0) return check;
  std::vector<uint8_t> scratch(reply.begin() + 8, reply.begin() + 8 + std::ptrdiff_t(blocks / 16 * 16));
  if (length > scratch.size()) return 102;
  session.decipher(scratch.data(), scratch.size());
  std::copy_n(scratch.data(), length, out);
  *outLength = length;
  return 0;
}

}  // namespace

bool Mob_EncryptedInput(uint16_t sub) { return sub == 3 || sub == 9 || sub == 10 || sub == 11 || sub == 22; }
bool Mob_EncryptedOutput(uint16_t sub) { return (sub >= 15 && sub <= 19) || sub == 21; }
bool Mob_VariableOutput(uint16_t sub) { return sub == 15 || sub == 16 || sub == 17 || sub == 19 || sub == 21; }

int Mob_ExtraTimeoutMs(uint16_t sub) {
  switch (sub) {
    case 4:
    case 18:
      return 1000;
    case 12:
    case 13:
      return 10000;
    case 14:
    case 23:
      return 5000;
    case 20:
      return 120000;
    case 22:
      return 25000;
    default:
      return 0;
  }
}

int Mob_Call(AppLink& link, const AppSecurity& security, PayloadCipher& session, uint16_t sub, uint32_t n,
             const uint8_t* data, uint32_t* outLength, uint8_t* out, const uint8_t nonce[16]) {
  if (!security.negotiated) return 104;
  if (!security.deviceKeySet) return 105;
  const int order = link.ByteOrder();
  const bool plain = !Mob_EncryptedInput(sub) && !Mob_EncryptedOutput(sub);
  std::vector<uint8_t> request = CommandRequest(4000, sub, plain ? n : n + 16, order);
  if (!plain) request.insert(request.end(), nonce, nonce + 16);
  const size_t start = request.size();
  request.insert(request.end(), data, data + n);
  if (Mob_EncryptedInput(sub)) {
    request.resize(start + RoundUp16(n), 0);
    session.encipher(request.data() + start, RoundUp16(n));
  }
  const int sent = link.Send(request);
  if (sent != 0) return sent;
  return ReadMobReply(link, session, sub, outLength, out);
}

int App_Call(AppLink& link, uint16_t requestOpcode, uint16_t command, uint32_t n, const uint8_t* data,
             uint32_t* outLength, uint8_t* out, int extraMs) {
  const int order = link.ByteOrder();
  std::vector<uint8_t> request = CommandRequest(requestOpcode, command, n, order), reply;
  request.insert(request.end(), data, data + n);
  const int sent = link.Send(request);
  if (sent != 0) return sent;
  const int status = ReceiveWithExtra(link, extraMs, size_t(*outLength) + 8, reply);
  if (status != 0) return status;
  const uint16_t replyOpcode = uint16_t(requestOpcode + 1);
  const int header = HeaderCheck(reply, replyOpcode, order);
  if (header != 0) return header;
  if (reply.size() < 8) return 102;
  const uint32_t announced = Link_GetU32(reply.data() + 3, kHostOrder);
  if (announced > *outLength) return 102;
  const int check = Reply_Check(reply, replyOpcode, size_t(announced) + 6, order);
  if (check != 0) return check;
  std::copy_n(reply.data() + 8, announced, out);
  *outLength = announced;
  return 0;
}

int CardReader_Call(AppLink& link, const AppSecurity& security, uint16_t command, uint32_t n, const uint8_t* data,
                    uint32_t* outLength, uint8_t* out, int extraMs) {
  if (!security.negotiated) return 104;
  if (!security.deviceKeySet) return 105;
  const int order = link.ByteOrder();
  std::vector<uint8_t> request = CommandRequest(4006, command, n, order), reply;
  request.insert(request.end(), data, data + n);
  const int sent = link.Send(request);
  if (sent != 0) return sent;
  const int status = ReceiveWithExtra(link, extraMs, size_t(*outLength) + 8, reply);
  if (status != 0) return status;
  const int check = Reply_Check(reply, 4007, size_t(*outLength) + 6, order);
  if (check != 0) return check;
  std::copy_n(reply.data() + 8, *outLength, out);
  return 0;
}

}  // namespace tg::legacy
