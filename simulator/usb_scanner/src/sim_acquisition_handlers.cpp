// The simulated scanner's acquisition control (capture, presence, standby,
// image announcements with the answer to the host's proof) and image read.
#include <algorithm>

#include "sim_request_checks.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::sim {

using namespace wire;

namespace {

// Every frame starts with a statistics header: byte 0 is 10 and byte 8 is 0;
// bytes 1-7 are level (60-79), a spare byte, the low and high grey levels, a
// spare byte, the finger area share and a valid flag.
constexpr uint8_t kHeaderFirst = 10;
constexpr size_t kHeaderSize = 9;
// The byte of the scanner's answer that a wrong answer changes.
constexpr size_t kSpoiledAnswerByte = 7;
constexpr std::array<uint8_t, 7> kStatisticsEmpty = {70, 0, 230, 240, 0, 0, 1};
constexpr std::array<uint8_t, 7> kStatisticsFinger = {70, 0, 150, 235, 0, 40, 1};

void PutHeader(GreyImage& frame, const std::array<uint8_t, 7>& bytes) {
  if (frame.pixels.size() < kHeaderSize) return;
  frame.pixels[0] = kHeaderFirst;
  std::copy(bytes.begin(), bytes.end(), frame.pixels.begin() + 1);
  frame.pixels[kHeaderSize - 1] = 0;
}

// Grey levels of an unlit frame: an eighth of the lit ones.
constexpr int kUnlitDivisor = 8;

// The frame size of a format: full, half or quarter resolution of the window.
int ReductionOf(uint8_t format) {
  if (format == kFormatFull) return 1;
  return format == kFormatQuarter ? 4 : 2;
}

}  // namespace

void SimScannerDevice::ForgetFramesLocked() {
  lit_.reset();
  ForgetLightingLocked();
}

void SimScannerDevice::ForgetLightingLocked() {
  full_.reset();
  half_.reset();
  quarter_.reset();
}

const GreyImage& SimScannerDevice::FrameLocked(uint8_t format) {
  if (!full_) {
    if (!lit_) {
      if (state_.finger && !platen_) platen_ = SimImage_Platen(source_);
      SimCorners corners{};
      for (size_t i = 0; i < corners.size(); ++i) corners[i] = state_.warpTenths[i] / 10.0;
      lit_ = Frame_Render(state_.finger ? &*platen_ : nullptr, static_cast<int>(state_.window[2]),
                          static_cast<int>(state_.window[3]), corners);
    }
    GreyImage raw = *lit_;
    if (state_.unlit) {
      for (uint8_t& p : raw.pixels) p = static_cast<uint8_t>(p / kUnlitDivisor);
    }
    half_ = Frame_Reduce(raw, 2);
    quarter_ = Frame_Reduce(raw, 4);
    full_ = std::move(raw);
    const auto& stats = statistics_ ? *statistics_ : (state_.finger ? kStatisticsFinger : kStatisticsEmpty);
    for (GreyImage* f : {&*full_, &*half_, &*quarter_}) PutHeader(*f, stats);
  }
  const int factor = ReductionOf(format);
  return factor == 1 ? *full_ : factor == 2 ? *half_ : *quarter_;
}

std::vector<uint8_t> SimScannerDevice::FrameBytesLocked(uint8_t format) { return FrameLocked(format).pixels; }

SimReply SimScannerDevice::OnAcquisitionControl(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kAcqSize)) return SimReply_BadSize(q, kAcqSize);
  const uint32_t flags = GetU32le(q.payload.data());
  std::vector<uint8_t> out(kAcqSize, 0);
  uint32_t valid = 0;
  if (flags & kAcqCapture) state_.capturing = true;
  if (flags & kAcqStandby) state_.capturing = state_.singlePending = false;
  if (flags & kAcqPresence) {
    valid |= kAcqValidPresence;
    out[kAcqPresenceOffset] = state_.finger ? state_.presence : 0;
  }
  if ((flags & kAcqProof) && proofAnswer_ != SimProofAnswer::kOmitted) {
    SimProofBlock host{};
    std::copy_n(q.payload.begin() + kAcqProofOffset, host.size(), host.begin());
    SimProofBlock answer = SimProof_Of(host, mask_);
    if (proofAnswer_ == SimProofAnswer::kWrong) answer[kSpoiledAnswerByte] ^= 0x01;
    std::copy(answer.begin(), answer.end(), out.begin() + kAcqProofOffset);
    valid |= kAcqValidAnswer;
  }
  uint8_t announced = 0;
  if (flags & kAcqSingleTransfer) {
    announced = kFormatFull;
    state_.singlePending = true;
  } else if (flags & kAcqStreamTransfer) {
    announced = state_.streamFormat = state_.format;
  }
  if (announced) {
    const GreyImage& f = FrameLocked(announced);
    valid |= kAcqValidImage | kAcqValidSize;
    out[kAcqFormatOffset] = announced;
    PutU32le(out.data() + kAcqWidthOffset, static_cast<uint32_t>(f.width));
    PutU32le(out.data() + kAcqHeightOffset, static_cast<uint32_t>(f.height));
    PutU32le(out.data() + kAcqImageSizeOffset, static_cast<uint32_t>(f.pixels.size()));
  }
  PutU32le(out.data(), valid);
  return SimReply_Ok(std::move(out));
}

// A single image is read once after its announcement; the stream frame of
// the announced format as often as the host asks.
SimReply SimScannerDevice::OnReadImage(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  if (state_.singlePending) {
    state_.singlePending = false;
    return SimReply_Ok(FrameBytesLocked(kFormatFull));
  }
  if (state_.streamFormat != 0) return SimReply_Ok(FrameBytesLocked(state_.streamFormat));
  return SimReply_Status(kSimStatusNoImage);
}

}  // namespace tg::sim
