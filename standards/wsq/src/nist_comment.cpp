#include "tg/wsq/nist_comment.hpp"

namespace tg::wsq {
namespace {

constexpr std::string_view kNistTag = "NIST_COM";
constexpr std::string_view kPpiField = "PPI ";
constexpr int kMaxPpi = 100000;

int ParsePositive(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kMaxPpi) return -1;
  }
  return value > 0 ? value : -1;
}

}  // namespace

int Nist_CommentPpi(std::string_view text) {
  if (text.substr(0, kNistTag.size()) != kNistTag) return -1;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.substr(0, kPpiField.size()) == kPpiField) return ParsePositive(line.substr(kPpiField.size()));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return -1;
}

}  // namespace tg::wsq
