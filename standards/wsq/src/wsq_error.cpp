#include "tg/wsq/wsq_error.hpp"

#include <cstdio>

namespace tg::wsq {

void Wsq_PrintError(const char* routine, const std::string& reason) {
  std::fprintf(stderr, "ERROR : %s : %s\n", routine, reason.c_str());
}

const char* Wsq_StatusText(Status status) {
  switch (status) {
    case Status::Ok:
      return "ok";
    case Status::InvalidArgument:
      return "invalid argument";
    case Status::Malformed:
      return "malformed stream";
    case Status::Truncated:
      return "truncated stream";
    case Status::Unsupported:
      return "unsupported stream";
    case Status::TooLarge:
      return "image too large";
    case Status::Unencodable:
      return "image cannot be encoded";
    case Status::NoMemory:
      return "out of memory";
  }
  return "unknown status";
}

}  // namespace tg::wsq
