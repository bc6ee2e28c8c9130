#include "tg/wsq/filter_bank.hpp"

#include <algorithm>

#include "tg/wsq/decimal_field.hpp"
#include "tg/wsq/parameters.hpp"

namespace tg::wsq {
namespace {

// Filter taps at offsets lo .. lo + taps.size() - 1.
struct Kernel {
  int lo = 0;
  std::vector<float> taps;
  int Hi() const { return lo + static_cast<int>(taps.size()) - 1; }
  float At(int k) const { return taps[static_cast<size_t>(k - lo)]; }
};

// Whole-sample symmetric extension of n samples (period 2n - 2).
int ReflectWhole(long long j, int n) {
  if (n == 1) return 0;
  const long long period = 2LL * (n - 1);
  j %= period;
  if (j < 0) j += period;
  return static_cast<int>(j < n ? j : period - j);
}

float Alternate(int k, float v) { return (k % 2 != 0) ? -v : v; }

// Odd length: symmetric about 0.
Kernel Centred(const std::vector<float>& half) {
  const int c = static_cast<int>(half.size()) - 1;
  Kernel kern{-c, std::vector<float>(2 * c + 1)};
  for (int k = -c; k <= c; ++k) kern.taps[k + c] = half[k < 0 ? -k : k];
  return kern;
}

// Even length: symmetric (sign +1) or antisymmetric (sign -1) about -1/2.
Kernel HalfCentred(const std::vector<float>& half, float sign) {
  const int c = static_cast<int>(half.size());
  Kernel kern{-c, std::vector<float>(2 * c)};
  for (int k = -c; k < c; ++k) kern.taps[k + c] = k >= 0 ? half[k] : sign * half[-1 - k];
  return kern;
}

// Synthesis kernels: each is the other channel's analysis filter modulated by
// (-1)^k, so that the bank reconstructs perfectly.
struct SynthesisKernels {
  Kernel low, high;
  int highShift = 0;  // high-pass sample i sits at position 2i + highShift
};

SynthesisKernels SynthesisKernelsOf(const FilterPair& f) {
  SynthesisKernels s;
  if (f.lowLength % 2 != 0) {
    const Kernel h0 = Centred(f.lowHalf), h1 = Centred(f.highHalf);
    s.low = {h1.lo, {}};
    for (int k = h1.lo; k <= h1.Hi(); ++k) s.low.taps.push_back(Alternate(k, h1.At(k)));
    s.high = {h0.lo, {}};
    for (int k = h0.lo; k <= h0.Hi(); ++k) s.high.taps.push_back(Alternate(k, h0.At(k)));
    s.highShift = 1;
    return s;
  }
  const Kernel h0 = HalfCentred(f.lowHalf, 1.0f), h1 = HalfCentred(f.highHalf, -1.0f);
  s.low = {h1.lo + 1, {}};
  for (int k = h1.lo; k <= h1.Hi(); ++k) s.low.taps.push_back(Alternate(k + 1, h1.At(k)));
  s.high = {h0.lo + 1, {}};
  for (int k = h0.lo; k <= h0.Hi(); ++k) s.high.taps.push_back(Alternate(k, h0.At(k)));
  s.highShift = 0;
  return s;
}

// A subband sample at an extended position: its index and the sign it takes,
// or sign 0 where the extension is zero.
struct Extended {
  int index;
  float sign;
};

// Odd-length bank: the subbands interleave into the whole-sample extension.
Extended ExtendOdd(long long i, int n, bool high) {
  if (n == 1) return high ? Extended{0, 0.0f} : Extended{0, 1.0f};
  const int m = ReflectWhole(2 * i + (high ? 1 : 0), n);
  return {m / 2, 1.0f};
}

// Even-length bank: low-pass half-sample symmetric, high-pass antisymmetric
// (zero at a whole-sample centre, which odd n puts at the right end).
Extended ExtendEven(long long i, int n, bool high) {
  const int count = high ? n / 2 : (n + 1) / 2;
  float sign = 1.0f;
  for (;;) {
    if (high && n % 2 != 0 && i == count) return {0, 0.0f};
    if (i < 0) {
      i = -1 - i;
    } else if (i >= count) {
      i = n - 1 - i;
    } else {
      return {static_cast<int>(i), sign};
    }
    if (high) sign = -sign;
  }
}

long long FloorDiv2(long long v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }
long long CeilDiv2(long long v) { return -FloorDiv2(-v); }

struct ProgramBuilder {
  TapProgram program;
  // n outputs of at most terms terms each: the storage is taken at once, not
  // grown term by term.
  void begin(int n, int terms) {
    program.length = n;
    program.first.reserve(static_cast<size_t>(n) + 1);
    program.first.assign(1, 0);
    program.source.reserve(static_cast<size_t>(n) * static_cast<size_t>(terms));
    program.weight.reserve(static_cast<size_t>(n) * static_cast<size_t>(terms));
  }
  void Add(int source, float weight) {
    if (weight == 0.0f) return;
    program.source.push_back(source);
    program.weight.push_back(weight);
  }
  void EndOutput() { program.first.push_back(static_cast<int32_t>(program.source.size())); }
};

}  // namespace

FilterPair Filters_Standard() {
  FilterPair f;
  f.lowLength = kLowpassLength;
  f.highLength = kHighpassLength;
  for (const DecimalTap& t : kLowpassTaps) {
    const float v = Decimal_ToFloat(t.value, t.exponent);
    f.lowHalf.push_back(t.negative ? -v : v);
  }
  for (const DecimalTap& t : kHighpassTaps) {
    const float v = Decimal_ToFloat(t.value, t.exponent);
    f.highHalf.push_back(t.negative ? -v : v);
  }
  return f;
}

bool Filters_Valid(const FilterPair& f) {
  if (f.lowLength < 1 || f.highLength < 1 || f.lowLength % 2 != f.highLength % 2) return false;
  return f.lowHalf.size() == static_cast<size_t>((f.lowLength + 1) / 2) &&
         f.highHalf.size() == static_cast<size_t>((f.highLength + 1) / 2);
}

TapProgram Filters_AnalysisProgram(const FilterPair& f, int n, bool highFirst) {
  const Kernel h0 = Centred(f.lowHalf), h1 = Centred(f.highHalf);
  const int lowCount = (n + 1) / 2, highCount = n / 2;
  ProgramBuilder b;
  b.begin(n, std::max(f.lowLength, f.highLength));
  auto emit = [&](const Kernel& h, int count, int phase) {
    for (int i = 0; i < count; ++i) {
      for (int k = h.lo; k <= h.Hi(); ++k) b.Add(ReflectWhole(2LL * i + phase + k, n), h.At(k));
      b.EndOutput();
    }
  };
  if (highFirst) {
    emit(h1, highCount, 1);
    emit(h0, lowCount, 0);
  } else {
    emit(h0, lowCount, 0);
    emit(h1, highCount, 1);
  }
  return b.program;
}

TapProgram Filters_SynthesisProgram(const FilterPair& f, int n, bool highFirst) {
  const SynthesisKernels s = SynthesisKernelsOf(f);
  const bool odd = f.lowLength % 2 != 0;
  const int lowCount = (n + 1) / 2, highCount = n / 2;
  const int lowOffset = highFirst ? highCount : 0;
  const int highOffset = highFirst ? 0 : lowCount;
  ProgramBuilder b;
  b.begin(n, std::max(f.lowLength, f.highLength));
  auto terms = [&](const Kernel& g, int shift, bool high, int offset, int out) {
    const long long first = CeilDiv2(static_cast<long long>(out) - shift - g.Hi());
    const long long last = FloorDiv2(static_cast<long long>(out) - shift - g.lo);
    for (long long i = first; i <= last; ++i) {
      const Extended e = odd ? ExtendOdd(i, n, high) : ExtendEven(i, n, high);
      b.Add(offset + e.index, e.sign * g.At(static_cast<int>(out - shift - 2 * i)));
    }
  };
  for (int out = 0; out < n; ++out) {
    terms(s.low, 0, false, lowOffset, out);
    terms(s.high, s.highShift, true, highOffset, out);
    b.EndOutput();
  }
  return b.program;
}

}  // namespace tg::wsq
