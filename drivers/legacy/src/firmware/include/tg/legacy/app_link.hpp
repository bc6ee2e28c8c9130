// The exchanges of the legacy driver's code, firmware and application calls,
// seen as whole payloads: a request payload goes out in one frame and one
// reply payload comes back. The framing, the request thread and the link
// live behind this interface; the calls here build the requests and read the
// replies, so every length a scanner announces is checked in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::legacy {

class AppLink {
 public:
  virtual ~AppLink() = default;
  // Sends one request payload (opcode first): 0 or a link failure.
  virtual int Send(const std::vector<uint8_t>& request) = 0;
  // Receives one reply payload of at most maxReply bytes. Returns 0, 101
  // (the reply's byte sum is wrong; the payload is still delivered) or a
  // link or frame failure (no payload).
  virtual int Receive(size_t maxReply, std::vector<uint8_t>& reply) = 0;
  // Link byte order in force: 1 big-endian fields on the wire, 2 little-endian.
  virtual int ByteOrder() = 0;
  virtual int TimeoutMs() = 0;
  virtual void SetTimeoutMs(int ms) = 0;
};

// Send, then Receive when the send succeeded.
int Link_Exchange(AppLink& link, const std::vector<uint8_t>& request, size_t maxReply, std::vector<uint8_t>& reply);

// Fields marked "link" follow the byte order in force; "host" fields are
// always little-endian.
void Link_PutU16(std::vector<uint8_t>& out, uint16_t v, int byteOrder);
void Link_PutU32(std::vector<uint8_t>& out, uint32_t v, int byteOrder);
uint16_t Link_GetU16(const uint8_t* p, int byteOrder);
uint32_t Link_GetU32(const uint8_t* p, int byteOrder);
inline constexpr int kHostOrder = 2;

// A request payload with its opcode in place.
std::vector<uint8_t> Request_Begin(uint16_t opcode, int byteOrder);

// The reply check: the status byte when it is not 0 (a scanner error counts
// even under a wrong opcode), else 103 for another opcode, else 102 when the
// payload is not n + 2 bytes (n counted after the opcode), else 0. A payload
// too short for its header gives 102.
int Reply_Check(const std::vector<uint8_t>& reply, uint16_t opcode, size_t n, int byteOrder);

}  // namespace tg::legacy
