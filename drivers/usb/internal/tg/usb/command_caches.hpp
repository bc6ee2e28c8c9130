// Process-wide caches of the device commands (one per process, not per
// scanner). They are shared by every caller and consistent only while one
// thread drives the scanner at a time; the lock only keeps each value whole.
// They live with the session, which clears the last challenge when it starts
// and the stream when it opens a device.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace tg::usb {

inline constexpr size_t kChallengeSize = 16;
using Challenge = std::array<uint8_t, kChallengeSize>;

inline constexpr uint8_t kNoImageFormat = 0;
inline constexpr uint8_t kNoStreamFormat = 0xFF;

// What a stream announcement tells: the frame's format, width, height and size.
struct StreamParams {
  uint8_t format = kNoStreamFormat;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t size = 0;
};

// The last successful acquisition-control exchange: its request flags (no
// proof flag) and the last stream announcement.
struct AcquisitionMemo {
  uint32_t lastFlags = 0;
  StreamParams stream{0, 0, 0, 0};
};

class CommandCaches {
 public:
  // The image format last set on the scanner; kNoImageFormat = none.
  uint8_t CurrentImageFormat() const;
  void SetCurrentImageFormat(uint8_t format);

  StreamParams Stream() const;
  void SetStream(const StreamParams& p);

  AcquisitionMemo Memo() const;
  void SetMemo(const AcquisitionMemo& m);

  // The answer of the last random-challenge command; zeros until then.
  Challenge LastChallenge() const;
  void SetLastChallenge(const Challenge& c);

  // A new image format: the next stream request must reach the scanner.
  void ForgetLastRequest();

  // A new scanner link: the stream announcement and the memo of the last
  // link no longer describe the scanner now answering.
  void ForgetStream();

 private:
  mutable std::mutex mutex_;
  uint8_t currentImageFormat_ = kNoImageFormat;
  StreamParams stream_;
  AcquisitionMemo memo_;
  Challenge lastChallenge_{};
};

CommandCaches& Caches();

}  // namespace tg::usb
