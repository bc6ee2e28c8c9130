#include "tg/matcher/compact_probe.hpp"

#include "compact_internal.hpp"

namespace tg::matcher {

using namespace compact;

CompactProbe::CompactProbe() : probe_(std::make_unique<ProbeSide>()) { set(CompactMatchTemplate{}); }
CompactProbe::~CompactProbe() = default;
CompactProbe::CompactProbe(CompactProbe&&) noexcept = default;
CompactProbe& CompactProbe::operator=(CompactProbe&&) noexcept = default;

void CompactProbe::set(const CompactMatchTemplate& probe) {
  ProbeSide_Load(probe, *probe_);
  // Every direction now, so that the comparisons find them all cached.
  Side_FillSegments(probe_->side);
}

CompactResult CompactProbe::compare(const CompactMatchTemplate& reference, const CompactCompareInputs& inputs) {
  return Compare_Probe(*probe_, reference, inputs);
}

}  // namespace tg::matcher
