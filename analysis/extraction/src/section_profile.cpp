#include "tg/extraction/section_profile.hpp"

namespace tg::extraction {
namespace {

struct Profile {
  int n = 0;
  int value[kMaxSectionPoints] = {};
};

void Sample(const RidgeImage& image, Point centre, const SectionLine& line, int halfWidth,
            int (&out)[kMaxSectionPoints]) {
  const ptrdiff_t along = line.steep ? 1 : image.width;
  for (int i = 0; i < line.count; ++i) {
    const uint8_t* p = image.grey + image.Offset(centre.x + line.dx[i], centre.y + line.dy[i]);
    int sum = 0;
    for (int k = -halfWidth; k <= halfWidth; ++k) sum += p[k * along];
    out[i] = sum;
  }
}

// Smoothed profile and its mean over the smoothed positions.
int Smooth(const int (&samples)[kMaxSectionPoints], int n, Profile& out) {
  out.n = n;
  int sum = 0;
  for (int i = 2; i <= n - 3; ++i) {
    int v = 0;
    for (int k = 0; k < 5; ++k) v += kProfileWeights[k] * samples[i - 2 + k];
    out.value[i] = v;
    sum += v;
  }
  out.value[0] = kProfileOuterEnd;
  out.value[1] = kProfileInnerEnd;
  out.value[n - 2] = kProfileInnerEnd;
  out.value[n - 1] = kProfileOuterEnd;
  return sum / (n - 4);
}

bool IsMinimum(const Profile& p, int i, int mean) {
  return p.value[i] < mean && p.value[i] <= p.value[i - 1] && p.value[i] <= p.value[i + 1];
}

}  // namespace

int Ext_Section(const RidgeImage& image, Point centre, uint8_t code, int halfWidth, SectionMinima& out) {
  const SectionLine& line = Ext_SectionTable().lines[code];
  int samples[kMaxSectionPoints];
  Sample(image, centre, line, halfWidth, samples);
  Profile profile;
  const int mean = Smooth(samples, line.count, profile);
  out.line = &line;
  out.count = 0;
  for (int i = 1; i <= line.count - 2; ++i) {
    if (!IsMinimum(profile, i, mean)) continue;
    const int first = i;
    // A run of equal minima counts once, at its middle.
    while (i + 1 <= line.count - 2 && profile.value[i + 1] == profile.value[first] && IsMinimum(profile, i + 1, mean))
      ++i;
    out.positions[out.count++] = (first + i) / 2;
  }
  return out.count;
}

}  // namespace tg::extraction
