// Every template reader on outside bytes: the finger minutiae record in its
// three formats and the compact card template; each set read is unpacked
// view by view into a work context (mask blocks included), written back in
// every format, and the record format must read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/analysis/work_context.hpp"
#include "tg/templates/bdt_compact_card_codec.hpp"
#include "tg/templates/context_bridge.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"
#include "tg/templates/template_set.hpp"

namespace {

using namespace tg::templates;

tg::analysis::FingerWorkContext& Context() {
  static tg::analysis::FingerWorkContext* context = [] {
    auto* c = new tg::analysis::FingerWorkContext{};
    tg::analysis::WorkContext_Allocate(*c, nullptr);
    return c;
  }();
  return *context;
}

void WriteBack(const TemplateSet& set) {
  const TemplateCodec* codecs[] = {&Iso19794p2v2005Codec(RecordFormat::Record),
                                   &Iso19794p2v2005Codec(RecordFormat::NormalCard),
                                   &Iso19794p2v2005Codec(RecordFormat::CompactCard), &BdtCompactCardCodec()};
  for (const TemplateCodec* codec : codecs) {
    std::vector<uint8_t> out(codec->Size(set, true));
    codec->Write(set, true, out);
  }
  const TemplateCodec& record = Iso19794p2v2005Codec(RecordFormat::Record);
  std::vector<uint8_t> bytes(record.Size(set, true));
  if (record.Write(set, true, bytes) != status::kOk) __builtin_trap();
  auto again = std::make_unique<TemplateSet>();
  if (record.Read(bytes, *again) != status::kOk || again->viewCount != set.viewCount) __builtin_trap();
}

void Exercise(const TemplateCodec& codec, const uint8_t* data, size_t size) {
  static auto set = std::make_unique<TemplateSet>();
  if (codec.Read({data, size}, *set) != status::kOk) return;
  for (int v = 0; v < set->viewCount; ++v) TemplateSet_UnpackView(*set, v, Context());
  WriteBack(*set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(Iso19794p2v2005Codec(RecordFormat::Record), data, size);
  Exercise(Iso19794p2v2005Codec(RecordFormat::NormalCard), data, size);
  Exercise(Iso19794p2v2005Codec(RecordFormat::CompactCard), data, size);
  Exercise(BdtCompactCardCodec(), data, size);
  return 0;
}
