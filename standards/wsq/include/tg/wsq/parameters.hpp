// Constants of the WSQ stream syntax and tunables of the encoder.
#pragma once

#include <array>
#include <cstdint>

namespace tg::wsq {

// Markers (all 0xFFxx; the second byte follows a 0xFF in the stream).
inline constexpr uint16_t kMarkerSoi = 0xFFA0;  // start of image
inline constexpr uint16_t kMarkerEoi = 0xFFA1;  // end of image
inline constexpr uint16_t kMarkerSof = 0xFFA2;  // start of frame
inline constexpr uint16_t kMarkerSob = 0xFFA3;  // start of block
inline constexpr uint16_t kMarkerDtt = 0xFFA4;  // transform table
inline constexpr uint16_t kMarkerDqt = 0xFFA5;  // quantization table
inline constexpr uint16_t kMarkerDht = 0xFFA6;  // Huffman table(s)
inline constexpr uint16_t kMarkerDrt = 0xFFA7;  // restart interval
inline constexpr uint16_t kMarkerCom = 0xFFA8;  // comment
inline constexpr uint8_t kRestartFirst = 0xB0;  // RST0 .. RST7 inside entropy-coded data
inline constexpr uint8_t kRestartLast = 0xB7;

// The decomposition: 64 subbands made by 20 two-dimensional splits; 60 to 63
// are never coded.
inline constexpr int kSubbands = 64;
inline constexpr int kCodedSubbands = 60;
inline constexpr int kSplits = 20;

// Subbands of the three entropy-coded blocks, first and one past the last.
inline constexpr int kBlocks = 3;
inline constexpr std::array<int, kBlocks + 1> kBlockStart = {0, 19, 52, 64};
// Huffman table of each block: the low-frequency block has its own.
inline constexpr std::array<uint8_t, kBlocks> kBlockTable = {0, 1, 1};
inline constexpr int kHuffmanTables = 8;  // table ids 0 .. 7
inline constexpr int kMaxCodeLength = 16;

// Huffman symbols (categories) of the quantized coefficients.
inline constexpr int kSymbolMaxRun = 100;     // 1 .. 100: a run of that many zeros
inline constexpr int kSymbolPos8 = 101;       // + 8 bits: a positive index
inline constexpr int kSymbolNeg8 = 102;       // + 8 bits: a negative index's magnitude
inline constexpr int kSymbolPos16 = 103;      // + 16 bits
inline constexpr int kSymbolNeg16 = 104;      // + 16 bits
inline constexpr int kSymbolRun8 = 105;       // + 8 bits: a run of zeros
inline constexpr int kSymbolRun16 = 106;      // + 16 bits: a run of zeros
inline constexpr int kSymbolIndexBase = 180;  // 107 .. 254: index = symbol - 180
inline constexpr int kSymbolIndexMin = -73;
inline constexpr int kSymbolIndexMax = 74;
inline constexpr int kMaxIndexMagnitude = 65535;
// The largest index magnitude the encoder writes. The 16-bit escapes carry
// up to 65535, but decoders hold indices in signed 16 bits (NIST's reference
// decoder does), where larger magnitudes wrap round to the other sign.
inline constexpr int kMaxWrittenIndex = 32767;
inline constexpr int kMaxRun16 = 65535;

// The 7/9 biorthogonal analysis filters of the standard, as the transform
// table carries them: half of each symmetric filter from its centre tap
// outwards, each tap as (sign, decimal exponent, value): value / 10^exponent.
struct DecimalTap {
  uint8_t negative;
  uint8_t exponent;
  uint32_t value;
};
inline constexpr std::array<DecimalTap, 5> kLowpassTaps = {{
    {0, 9, 852698684u},
    {0, 10, 3774028420u},
    {1, 10, 1106244028u},
    {1, 11, 2384946495u},
    {0, 11, 3782845661u},
}};
inline constexpr std::array<DecimalTap, 4> kHighpassTaps = {{
    {0, 9, 788485587u},
    {1, 10, 4180922806u},
    {1, 11, 4068941623u},
    {0, 10, 645388812u},
}};
inline constexpr int kLowpassLength = 9;
inline constexpr int kHighpassLength = 7;

// Frame header fields this encoder writes.
inline constexpr uint8_t kBlackLevel = 0;
inline constexpr uint8_t kWhiteLevel = 255;
inline constexpr uint8_t kEncoderNumber = 2;    // the encoder algorithm of version 3.1 of the standard
inline constexpr uint16_t kSoftwareNumber = 0;  // no implementation number has been assigned

// Normalisation: the image is shifted by its mean and scaled so that its
// extreme grey level maps to +-128.
inline constexpr double kNormalisationRange = 128.0;

// Quantization.
inline constexpr double kBinCenter = 0.44;         // C: reconstruction point inside a bin
inline constexpr double kZeroBinRatio = 1.2;       // Z = 1.2 Q
inline constexpr double kLoadingFactor = 2.5;      // gamma of the rate model
inline constexpr double kMinCodedVariance = 1.01;  // subbands below it are not coded
// When the central windows of the four lowest subbands (0 .. 3) hold almost
// nothing together (a small print in a large blank frame), the variances of
// all subbands are taken over whole subbands.
inline constexpr double kMinWindowVarianceSum = 20000.0;
inline constexpr int kWindowTestSubbands = 4;
// Relative weights of the eight largest coded subbands (52 .. 59); 1 elsewhere.
inline constexpr std::array<double, 8> kLargeBandWeights = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
inline constexpr int kFirstLargeBand = 52;

// Largest field values of the decimal (value, exponent) pairs.
inline constexpr uint32_t kMax16 = 0xFFFF;
inline constexpr uint32_t kMax32 = 0xFFFFFFFFu;

}  // namespace tg::wsq
