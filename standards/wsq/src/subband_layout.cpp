#include "tg/wsq/subband_layout.hpp"

namespace tg::wsq {
namespace {

struct Quadrants {
  Rect topLeft, topRight, bottomLeft, bottomRight;
};

Quadrants Quarter(const Rect& r, bool highFirstX, bool highFirstY) {
  const int w0 = highFirstX ? r.width / 2 : (r.width + 1) / 2;
  const int h0 = highFirstY ? r.height / 2 : (r.height + 1) / 2;
  return {{r.x, r.y, w0, h0},
          {r.x + w0, r.y, r.width - w0, h0},
          {r.x, r.y + h0, w0, r.height - h0},
          {r.x + w0, r.y + h0, r.width - w0, r.height - h0}};
}

struct Builder {
  SubbandLayout layout;
  int splitCount = 0;

  Quadrants Split(const Rect& r, bool highFirstX, bool highFirstY) {
    layout.splits[splitCount++] = {r, highFirstX, highFirstY};
    return Quarter(r, highFirstX, highFirstY);
  }
  void SetBands(int first, const Quadrants& q) {
    layout.bands[first] = q.topLeft;
    layout.bands[first + 1] = q.topRight;
    layout.bands[first + 2] = q.bottomLeft;
    layout.bands[first + 3] = q.bottomRight;
  }
  // A region made of 16 subbands: its quadrants are split once more, each
  // quadrant's four subbands numbered together, quadrants in reading order.
  // Inside every such region the quadrants' own flags follow one pattern.
  void Group16(int first, const Quadrants& q) {
    SetBands(first, Split(q.topLeft, false, false));
    SetBands(first + 4, Split(q.topRight, true, false));
    SetBands(first + 8, Split(q.bottomLeft, false, true));
    SetBands(first + 12, Split(q.bottomRight, true, true));
  }
};

}  // namespace

SubbandLayout Subbands_Layout(int width, int height) {
  Builder b;
  const Quadrants top = b.Split({0, 0, width, height}, false, false);
  const Quadrants ll1 = b.Split(top.topLeft, false, false);
  const Quadrants hl1 = b.Split(top.topRight, true, false);
  const Quadrants lh1 = b.Split(top.bottomLeft, false, true);
  const Quadrants ll2 = b.Split(ll1.topLeft, false, false);
  const Quadrants hl2 = b.Split(ll1.topRight, true, false);
  const Quadrants lh2 = b.Split(ll1.bottomLeft, false, true);
  b.Group16(3, ll2);  // its first subband (3) is split once more into 0 .. 3
  b.Group16(19, hl2);
  b.Group16(35, lh2);
  b.SetBands(0, b.Split(b.layout.bands[3], false, false));
  b.layout.bands[51] = ll1.bottomRight;
  b.SetBands(52, hl1);
  b.SetBands(56, lh1);
  b.SetBands(60, Quarter(top.bottomRight, true, true));  // never coded nor split
  return b.layout;
}

}  // namespace tg::wsq
