// Frames of the legacy scanner protocol: u32 length, its complement, the
// payload and a u32 byte sum of the payload, the 16- and 32-bit fields in the
// link's byte order. A request payload starts with its u16 opcode; a reply
// payload with its opcode and a status byte. Requests go out as two writes on
// a serial link, one write on USB, or chunks of at most 52 bytes on protocol
// variants 3 and 5; replies always come as one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/link.hpp"

namespace tg::legacy {

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr size_t kFrameSumSize = 4;
inline constexpr size_t kChunkPayload = 52;

// Step codes of the last data-link failure.
inline constexpr int kStepHeaderRead = 1;
inline constexpr int kStepComplement = 2;
inline constexpr int kStepTooLong = 3;
inline constexpr int kStepPayloadRead = 4;
inline constexpr int kStepHeaderWrite = 6;
inline constexpr int kStepPayloadWrite = 7;

// Data-link test cases (SetTestCase): reads and writes made one byte short or
// long; any other case changes nothing.
enum DataLinkTestCase : int {
  kTestNone = 0,
  kTestHeaderReadShort = 1,   // header reads of 7 bytes
  kTestHeaderReadLong = 2,    // of 9 bytes
  kTestPayloadReadShort = 3,  // payload and sum read a byte short
  kTestPayloadReadLong = 4,   // a byte long
  kTestHeaderWriteShort = 5,  // serial: the header write; USB: every write
  kTestHeaderWriteLong = 6,
  kTestPayloadWriteShort = 7,  // serial: the payload write; USB: every write
  kTestPayloadWriteLong = 8,
};

// Field access in link byte order (1 big-endian, otherwise little-endian).
uint16_t Wire_Get16(const uint8_t* p, int byteOrder);
uint32_t Wire_Get32(const uint8_t* p, int byteOrder);
void Wire_Put16(uint8_t* p, uint16_t v, int byteOrder);
void Wire_Put32(uint8_t* p, uint32_t v, int byteOrder);
uint32_t Wire_ByteSum(const uint8_t* p, size_t n);

// One framed exchange at a time: a request payload built in place goes out
// as one frame and one reply frame comes back. The request builders and
// reply readers work on it; Protocol is the one over the link.
class FrameChannel {
 public:
  virtual ~FrameChannel() = default;
  // The request payload: builders write up to `capacity` bytes here.
  virtual uint8_t* Request(size_t capacity) = 0;
  // Frames and sends the first `length` bytes of the request payload.
  virtual int SendFrame(size_t length) = 0;
  // Reads one reply frame of at most `maximum` payload bytes: 0, 101 (byte
  // sum wrong, payload kept), 109, or the link's failure.
  virtual int ReceiveFrame(size_t maximum, size_t* length) = 0;
  // The reply payload of the last ReceiveFrame.
  virtual const uint8_t* Reply() const = 0;
  virtual int Variant() const = 0;
  virtual int ByteOrder() const = 0;
  // The link time-out in force, and a new one (ms).
  virtual int TimeoutMs() = 0;
  virtual void SetTimeoutMs(int ms) = 0;

  // Status byte, else 103 for another opcode, else 102 unless length is n + 2.
  int CheckReply(uint16_t opcode, size_t n, size_t length) const;
  // Field helpers in the link's byte order.
  uint16_t Get16(const uint8_t* p) const { return Wire_Get16(p, ByteOrder()); }
  uint32_t Get32(const uint8_t* p) const { return Wire_Get32(p, ByteOrder()); }
  void Put16(uint8_t* p, uint16_t v) const { Wire_Put16(p, v, ByteOrder()); }
  void Put32(uint8_t* p, uint32_t v) const { Wire_Put32(p, v, ByteOrder()); }
};

class Protocol final : public FrameChannel {
 public:
  explicit Protocol(legacy::Link& link);

  // Link settings in force until the next channel open.
  void SetLink(uint16_t port, int driver, int variant, int byteOrder);
  uint16_t Port() const { return port_; }
  int Driver() const { return driver_; }
  int Variant() const override { return variant_; }
  int ByteOrder() const override { return byteOrder_; }
  legacy::Link& Link() { return link_; }

  uint8_t* Request(size_t capacity) override;
  int SendFrame(size_t length) override;
  int ReceiveFrame(size_t maximum, size_t* length) override;
  const uint8_t* Reply() const override { return frame_.data() + kFrameHeaderSize; }
  size_t ReplyLength() const { return replyLength_; }
  int TimeoutMs() override;
  void SetTimeoutMs(int ms) override;

  // Diagnostics of the last data-link failure, and the test hook.
  int Step() const { return step_; }
  const std::string& Detail() const { return detail_; }
  void ClearDiagnostics();
  void SetTestCase(int testCase) { testCase_ = testCase; }
  int TestCase() const { return testCase_; }

 private:
  int Write(const uint8_t* data, size_t n);
  int Read(uint8_t* buffer, size_t n, size_t* received);
  // Reads n bytes off the link and drops them (up to a failure).
  void Discard(size_t n);
  void Fail(int step, long a, long b);

  legacy::Link& link_;
  uint16_t port_ = 0;
  int driver_ = 0;
  int variant_ = kVariantPaced;
  int byteOrder_ = kLinkLittleEndian;
  // Header, payload and sum contiguous, as they travel.
  std::vector<uint8_t> frame_;
  size_t replyLength_ = 0;
  int step_ = 0;
  std::string detail_;
  int testCase_ = kTestNone;
};

}  // namespace tg::legacy
