// WSQ grey-scale fingerprint image compression (the FBI WSQ standard, version 3.1):
// the encoder at a target bit rate and the decoder of the SDK and the image
// tools.
//
// Images are 8-bit grey, row-major, top row first, width * height bytes with
// no gap between rows. Streams are the byte sequences of the standard, from
// the start-of-image to the end-of-image marker.
//
// Errors are returned as a Status and also printed to standard error as one
// line "ERROR : <routine> : <reason>", as the system's WSQ component does.
//
// Thread safety: the functions keep no state; concurrent calls on different
// data are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tg::wsq {

enum class Status {
  Ok = 0,
  InvalidArgument,  // null pixels, a size or bit rate out of range, a comment too long
  Malformed,        // a marker, segment or table that breaks the stream syntax, or a
                    // frame below the smallest image size
  Truncated,        // the stream ends before the image is complete
  Unsupported,      // a valid stream this decoder cannot reconstruct (e.g. filter lengths)
  TooLarge,         // the image exceeds the decoder's pixel limit
  Unencodable,      // a header field of the image cannot be represented in the stream
  NoMemory,         // memory ran out on the way
};

// The largest image the decoder reconstructs unless told otherwise: a palm at
// 500 ppi fits; the limit bounds the memory a stream can make the decoder take.
inline constexpr size_t kMaxImagePixels = size_t(6000) * 6000;

// The smallest width and height of an image the encoder takes.
//
// The decomposition splits each direction five times, and each split after
// the first works on the low-pass half of the one before, ceil(n/2) of n
// samples: the fifth split runs over ceil(n/16) samples (no other split is
// shorter). A split filters with the 9-tap low-pass and 7-tap high-pass pair,
// which reaches 4 samples beyond the first and last sample of its signal, and
// the symmetric extension mirrors the signal once about each end sample. The
// mirror images of the 4 samples beyond an end must lie inside the signal,
// so every split needs at least 5 samples (this holds for the synthesis too),
// and ceil(n/16) >= 5 from n = 65 on. Shorter lengths need the extension
// folded over more than once, on which decoders do not agree, and their
// lowest subbands are too small for their variance windows.
//
// Other encoders do write smaller images, so the decoder reads every size a
// frame header can carry: its synthesis follows the symmetric extension
// through as many folds as a short split needs.
inline constexpr int kMinDimension = 65;

// The largest width and height a frame header can carry.
inline constexpr int kMaxDimension = 0xFFFF;

// The longest comment text a comment segment can carry.
inline constexpr size_t kMaxCommentLength = 65533;

// Encodes a grey image of kMinDimension .. kMaxDimension pixels each way at a
// target bit rate (bits per pixel, above 0 and at most 8).
//
// With a comment (not null), two comment segments follow the start-of-image
// marker: first "WSQ_BITRATE %1.2f" with the bit rate, then the comment text
// itself (no terminator). With a null comment the stream has no comment
// segment at all. The stream records no resolution (no NIST comment block is
// written), so the caller's resolution travels outside it.
//
// On success `stream` holds the whole stream; on failure it is empty.
Status Wsq_Encode(const uint8_t* pixels, int width, int height, float bitRate, const char* comment,
                  std::vector<uint8_t>& stream);

struct DecodedImage {
  int width = 0;
  int height = 0;
  int ppi = -1;  // from a NIST comment block when the stream has one, else -1
  std::vector<uint8_t> pixels;
};

struct DecodeLimits {
  size_t maxPixels = kMaxImagePixels;
};

// Decodes a whole stream. Outside data: every field is checked; a malformed or
// truncated stream gives an error status and an empty image. Frames of any
// size from 1 x 1 are decoded, below kMinDimension too; a width or height of
// 0 is malformed.
Status Wsq_Decode(std::span<const uint8_t> stream, DecodedImage& image, const DecodeLimits& limits = {});

// A short English text for a status, for logs and test messages.
const char* Wsq_StatusText(Status status);

}  // namespace tg::wsq
