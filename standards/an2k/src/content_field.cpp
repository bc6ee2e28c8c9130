#include "tg/an2k/content_field.hpp"

#include <string>

namespace tg::an2k {

namespace {

std::string SpellIdc(int idc, IdcSpelling spelling) {
  std::string text = std::to_string(idc);
  if (spelling == IdcSpelling::TwoDigits && idc >= 0 && text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

}  // namespace

std::vector<Items> An2k_ContentField(std::span<const ContentEntry> records, IdcSpelling spelling) {
  std::vector<Items> cnt;
  cnt.reserve(records.size() + 1);
  cnt.push_back({"1", std::to_string(records.size())});
  for (const ContentEntry& e : records) cnt.push_back({std::to_string(e.recordType), SpellIdc(e.idc, spelling)});
  return cnt;
}

}  // namespace tg::an2k
