// Fixed numbers of the template records and of the conversions between a
// record view (500 dpi, top row first) and a work context (569 dpi, bottom
// row first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::templates {

// Capacity of a TemplateSet.
inline constexpr int kMaxViews = 30;
inline constexpr int kMaxViewMinutiae = 100;
inline constexpr size_t kMaxBlockData = 1024;

// Record layout.
inline constexpr size_t kRecordHeaderBytes = 24;
inline constexpr size_t kViewHeaderBytes = 4;
inline constexpr size_t kBlockAreaLengthBytes = 2;  // the u16 before a view's extended data
inline constexpr size_t kBlockHeaderBytes = 4;      // u16 type, u16 data length
inline constexpr size_t kRecordMinutiaBytes = 6;
inline constexpr size_t kNormalCardMinutiaBytes = 5;
inline constexpr size_t kCompactCardMinutiaBytes = 3;
inline constexpr int kCardMaxMinutiae = 60;         // minutiae written per view in the card formats
inline constexpr uint16_t kRecordResolution = 197;  // pixels per centimetre at 500 dpi
inline constexpr uint16_t kNormalCardUnits = 1000;  // 0.01 mm: units per centimetre
inline constexpr uint16_t kCompactCardUnits = 100;  // 0.1 mm
inline constexpr uint16_t kMinReadResolution = 100;

// Minutia fields.
inline constexpr int kMinutiaTypeShift = 14;
inline constexpr uint16_t kCoordinateMask = 0x3FFF;  // 14-bit x and y
inline constexpr uint16_t kMaxCoordinate = kCoordinateMask;
inline constexpr uint8_t kMaxQuality = 100;
inline constexpr int kCompactTypeShift = 6;  // type in the top two bits of the third byte
inline constexpr uint8_t kCompactAngleMask = 0x3F;
inline constexpr int kCompactAngleStep = 4;  // 256 angle units in 64 steps

// Minutia types of a record (bits 14-15).
inline constexpr uint16_t kTypeOther = 0;
inline constexpr uint16_t kTypeEnding = 1;
inline constexpr uint16_t kTypeBifurcation = 2;
inline constexpr uint16_t kTypeInvalid = 3;

// Context <-> view conversion (single precision, as the SDK computes it).
inline constexpr float kScale569To500 = 0.87873465f;
inline constexpr float kAngleUnitsPerHalfTurn = 128.0f;
inline constexpr float kAngleUnitsPerTurn = 256.0f;
inline constexpr float kContextQualityMax = 255.0f;  // 0-255 quality of a context minutia
inline constexpr float kWorkingDpi = 569.0f;
inline constexpr float kCentimetresPerInch = 2.54f;
inline constexpr uint16_t kPixelsPerInchFrom = 433;  // a resolution this high is taken as dpi
inline constexpr int kOddContextWidth = 399;         // a context width of 399 becomes 400
inline constexpr int kQualityFactorOnRead = 3;       // record quality q becomes 3q in a context...
inline constexpr uint8_t kQualityFactorLimit = 85;   // ...up to 85; above it 255
// Context sizes and minutia coordinates are 16-bit; a view too large for them
// cannot be unpacked.
inline constexpr int kMaxContextSide = 32767;

// Vendor extended-data blocks: the block mask of the view and two quality bytes.
inline constexpr uint16_t kPackedMaskType = 10001;
inline constexpr uint16_t kRunLengthMaskType = 10002;
inline constexpr size_t kMaskHeaderBytes = 5;   // marginX, marginY, blockSize, blockCols, blockRows
inline constexpr size_t kMaxMaskBlocks = 8187;  // the encoder's staging area: 8,192 bytes with the header
inline constexpr int kMaxRun = 127;
inline constexpr uint8_t kRunMarked = 128;
inline constexpr uint8_t kQualityByteEscape = 128;  // stored as 129 in a run-length block

// BER-TLV compact card template.
inline constexpr uint8_t kBdtTag0 = 0x7F;
inline constexpr uint8_t kBdtTag1 = 0x2E;
inline constexpr uint8_t kBdtInnerTag = 0x81;
inline constexpr uint8_t kBerLongForm1 = 0x81;        // one length byte follows
inline constexpr uint8_t kBerLongForm2 = 0x82;        // two length bytes follow
inline constexpr size_t kBdtShortFormMaxOuter = 125;  // outer length written in short form up to this
inline constexpr size_t kBdtMinBytes = 5;
inline constexpr int kBdtMaxWritten = 60;
inline constexpr uint16_t kBdtImageSide = 500;
inline constexpr uint8_t kBdtFingerQuality = 100;

}  // namespace tg::templates
