// A scanner end of the framed exchanges for tests: it records every request
// payload, the time-out in force and the reply limit at each receive, and
// answers from a queue of reply payloads or from a responder.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "protocol/protocol.hpp"

namespace tg::legacy::fake {

struct ScriptedReply {
  int status = 0;  // what the receive reports (0, 101, or a link failure)
  std::vector<uint8_t> payload;
};

class FakeAppLink : public FrameChannel {
 public:
  int order = 2;
  int protocolVariant = 4;
  int timeout = 1000;
  int sendStatus = 0;
  std::vector<std::vector<uint8_t>> sent;
  std::deque<ScriptedReply> replies;
  std::function<ScriptedReply(const std::vector<uint8_t>&)> respond;
  std::vector<int> receiveTimeouts;
  std::vector<size_t> receiveLimits;

  uint8_t* Request(size_t capacity) override {
    request_.assign(capacity, 0);
    return request_.data();
  }
  int SendFrame(size_t length) override {
    sent.emplace_back(request_.begin(), request_.begin() + std::ptrdiff_t(length));
    if (sendStatus != 0) return sendStatus;
    if (respond) replies.push_back(respond(sent.back()));
    return 0;
  }
  int ReceiveFrame(size_t maximum, size_t* length) override {
    receiveTimeouts.push_back(timeout);
    receiveLimits.push_back(maximum);
    *length = 0;
    if (replies.empty()) return 114;  // silence
    ScriptedReply r = std::move(replies.front());
    replies.pop_front();
    if (r.payload.size() > maximum) return 109;  // longer than the caller expects
    reply_ = std::move(r.payload);
    *length = reply_.size();
    reply_.resize(reply_.size() + 4);  // the sum field follows the payload
    return r.status;
  }
  const uint8_t* Reply() const override { return reply_.data(); }
  int Variant() const override { return protocolVariant; }
  int ByteOrder() const override { return order; }
  int TimeoutMs() override { return timeout; }
  void SetTimeoutMs(int ms) override { timeout = ms; }

 private:
  std::vector<uint8_t> request_;
  std::vector<uint8_t> reply_;
};

inline std::vector<uint8_t> U16(uint16_t v, int order) {
  std::vector<uint8_t> out(2);
  Wire_Put16(out.data(), v, order);
  return out;
}

inline std::vector<uint8_t> U32(uint32_t v, int order) {
  std::vector<uint8_t> out(4);
  Wire_Put32(out.data(), v, order);
  return out;
}

// A reply payload: opcode (link order), status, then the bytes.
inline std::vector<uint8_t> ReplyPayload(uint16_t opcode, uint8_t status, const std::vector<uint8_t>& data,
                                         int order = 2) {
  std::vector<uint8_t> payload = U16(opcode, order);
  payload.push_back(status);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tg::legacy::fake
