// A scanner end of the application exchanges for tests: it records every
// request and the time-out in force at each receive, and answers from a
// queue of replies or from a responder.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "tg/legacy/app_link.hpp"

namespace tg::legacy::fake {

struct ScriptedReply {
  int status = 0;  // what the receive reports (0, 101, or a link failure)
  std::vector<uint8_t> payload;
};

class FakeAppLink : public AppLink {
 public:
  int order = 2;
  int timeoutMs = 1000;
  int sendStatus = 0;
  std::vector<std::vector<uint8_t>> sent;
  std::deque<ScriptedReply> replies;
  std::function<ScriptedReply(const std::vector<uint8_t>&)> respond;
  std::vector<int> receiveTimeouts;
  std::vector<size_t> receiveLimits;

  int Send(const std::vector<uint8_t>& request) override {
    sent.push_back(request);
    if (sendStatus != 0) return sendStatus;
    if (respond) replies.push_back(respond(request));
    return 0;
  }
  int Receive(size_t maxReply, std::vector<uint8_t>& reply) override {
    receiveTimeouts.push_back(timeoutMs);
    receiveLimits.push_back(maxReply);
    reply.clear();
    if (replies.empty()) return 114;  // silence
    ScriptedReply r = std::move(replies.front());
    replies.pop_front();
    if (r.payload.size() > maxReply) return 109;  // longer than the caller expects
    reply = std::move(r.payload);
    return r.status;
  }
  int ByteOrder() override { return order; }
  int TimeoutMs() override { return timeoutMs; }
  void SetTimeoutMs(int ms) override { timeoutMs = ms; }
};

// A reply payload: opcode (link order), status, then the bytes.
inline std::vector<uint8_t> ReplyPayload(uint16_t opcode, uint8_t status, const std::vector<uint8_t>& data,
                                         int order = 2) {
  std::vector<uint8_t> payload = Request_Begin(opcode, order);
  payload.push_back(status);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

inline std::vector<uint8_t> U32(uint32_t v, int order) {
  std::vector<uint8_t> out;
  Link_PutU32(out, v, order);
  return out;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tg::legacy::fake
