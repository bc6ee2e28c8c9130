// Small helpers of the simulated scanner's command handlers.
#pragma once

#include <string>

#include "tg/sim/sim_scanner_device.hpp"

namespace tg::sim {

// A request of another length than the command's is a host fault: refused
// and recorded.
inline bool SimRequest_HasSize(const SimRequest& q, size_t size) { return q.payload.size() == size; }

inline SimReply SimReply_BadSize(const SimRequest& q, size_t size) {
  return {kSimStatusBadRequest,
          {},
          "command " + std::to_string(q.type) + " with " + std::to_string(q.payload.size()) +
              " payload bytes, expected " + std::to_string(size)};
}

inline SimReply SimReply_Ok(std::vector<uint8_t> payload = {}) { return {0, std::move(payload), {}}; }
inline SimReply SimReply_Status(uint32_t status) { return {status, {}, {}}; }

}  // namespace tg::sim
