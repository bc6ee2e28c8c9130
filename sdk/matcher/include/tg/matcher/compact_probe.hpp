// A probe prepared once for comparisons with many references: its tables
// (distances, segment directions) and neighbourhood descriptors are built
// when it is set, so each comparison builds only the reference side. Results
// are those of Compact_Compare with the same templates.
//
// One object serves one thread at a time; threads each prepare their own.
#pragma once

#include <memory>

#include "tg/matcher/compact_matcher.hpp"
#include "tg/matcher/compact_template.hpp"

namespace tg::matcher {

namespace compact {
struct ProbeSide;
}

class CompactProbe {
 public:
  CompactProbe();
  ~CompactProbe();
  CompactProbe(CompactProbe&&) noexcept;
  CompactProbe& operator=(CompactProbe&&) noexcept;

  // Prepares probe; the object holds its tables, not the template.
  void set(const CompactMatchTemplate& probe);
  // Compact_Compare(probe, reference, inputs) of the probe last set (an
  // empty template before the first).
  CompactResult compare(const CompactMatchTemplate& reference, const CompactCompareInputs& inputs);

 private:
  std::unique_ptr<compact::ProbeSide> probe_;
};

}  // namespace tg::matcher
