#include "tg/matcher/compact_probe.hpp"

#include <algorithm>

#include "compact_internal.hpp"

namespace tg::matcher {

using namespace compact;

CompactProbe::CompactProbe() : probe_(std::make_unique<ProbeSide>()) { set(CompactMatchTemplate{}); }
CompactProbe::~CompactProbe() = default;
CompactProbe::CompactProbe(CompactProbe&&) noexcept = default;
CompactProbe& CompactProbe::operator=(CompactProbe&&) noexcept = default;

void CompactProbe::set(const CompactMatchTemplate& probe) {
  ProbeSide_Load(probe, *probe_);
  // Every direction and anchor spoke now, so that the comparisons find them
  // all built.
  Side_FillSegments(probe_->side);
  for (int i = 0; i < std::min(probe_->side.count, kDescribed); ++i) ProbeSide_Spokes(*probe_, i);
}

CompactResult CompactProbe::compare(const CompactMatchTemplate& reference, const CompactCompareInputs& inputs) {
  return Compare_Probe(*probe_, reference, inputs);
}

}  // namespace tg::matcher
