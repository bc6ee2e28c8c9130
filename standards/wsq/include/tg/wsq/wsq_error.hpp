// The one exception of the codec: thrown where a fault is found, caught at the
// public functions, which print it and return its status.
#pragma once

#include <stdexcept>
#include <string>

#include "tg/wsq/wsq.hpp"

namespace tg::wsq {

class WsqError : public std::runtime_error {
 public:
  WsqError(wsq::Status status, const char* routine, const std::string& reason)
      : std::runtime_error(reason), status_(status), routine_(routine) {}
  wsq::Status Status() const { return status_; }
  const char* Routine() const { return routine_; }

 private:
  wsq::Status status_;
  const char* routine_;
};

// Prints "ERROR : <routine> : <reason>" to standard error.
void Wsq_PrintError(const char* routine, const std::string& reason);

}  // namespace tg::wsq
