// The SDK's parsed in-memory template: up to 30 views of up to 100 minutiae,
// each view with one extended-data slot, beside the header of the record it
// came from or will become. Coordinates are held at 197 pixels per
// centimetre (500 dpi) with the top row first.
#pragma once

#include <cstdint>

#include "tg/templates/parameters.hpp"

namespace tg::templates {

// Results of the template operations. 1 has two meanings by operation: a
// read found no data, or a conversion got a bad index or a corrupt block.
namespace status {
inline constexpr int kOk = 0;
inline constexpr int kNoData = 1;       // reads: no data or too short for a header
inline constexpr int kBadArgument = 1;  // conversions and edits: bad view or minutia, corrupt mask block
inline constexpr int kNoRoom = 1;       // writes: the output is smaller than the record
inline constexpr int kOutOfRange = 2;   // a coordinate does not fit the view or the format
inline constexpr int kBadHeader = 4;    // bad header or lengths, record longer than the data, unknown format
inline constexpr int kBadContent = 6;   // truncated view or block, invalid minutia
}  // namespace status

// The three record formats. The template calls take a `TemplateFormat` int:
// 1 normal card, 2 compact card, anything else the standard record.
enum class RecordFormat : uint8_t { Record, NormalCard, CompactCard };
RecordFormat RecordFormat_FromTemplateFormat(int templateFormat);

// One minutia of a view, as the record format stores it.
struct MinutiaSlot {
  uint16_t typeX;   // type in bits 14-15 (1 ridge ending, 2 bifurcation, 0 other), x in bits 0-13
  uint16_t y;       // bits 0-13
  uint8_t angle;    // 256 units per full turn
  uint8_t quality;  // 0-100
};

inline uint16_t Minutia_Type(const MinutiaSlot& m) { return uint16_t(m.typeX >> kMinutiaTypeShift); }
inline uint16_t Minutia_X(const MinutiaSlot& m) { return uint16_t(m.typeX & kCoordinateMask); }
inline uint16_t Minutia_Y(const MinutiaSlot& m) { return uint16_t(m.y & kCoordinateMask); }
inline uint16_t Minutia_TypeX(uint16_t type, uint16_t x) { return uint16_t((type << kMinutiaTypeShift) | x); }

struct ViewSlot {
  uint8_t fingerPosition;
  uint8_t viewImpression;  // view number x 16 + impression type
  uint8_t fingerQuality;   // 0-100
  uint8_t minutiaeCount;   // 0-100
  MinutiaSlot minutiae[kMaxViewMinutiae];
};

// The extended data kept for a view: its first block only.
struct ExtendedBlock {
  uint16_t blockLength;  // 0: none; otherwise kBlockHeaderBytes + dataLength
  uint16_t type;
  uint16_t dataLength;
  uint8_t data[kMaxBlockData];
};

struct RecordHeader {
  uint8_t formatId[4];          // "FMR" and a zero
  uint8_t version[4];           // " 20" and a zero
  uint32_t recordLength;        // of the record format, extended data included
  uint8_t captureEquipment[2];  // kept as stored
  uint16_t width;
  uint16_t height;
  uint16_t xResolution;
  uint16_t yResolution;
  uint8_t viewCount;
  uint8_t reserved;
};

struct TemplateSet {
  uint8_t viewCount;  // 0-30, the views in use
  RecordHeader header;
  ViewSlot views[kMaxViews];
  ExtendedBlock blocks[kMaxViews];
};

// What Qorvi_SM_GetMinutia reports: pixels at 500 dpi from the top-left
// corner, degrees 0-360, quality 0-100.
struct MinutiaPoint {
  int x;
  int y;
  int angle;
  int quality;
};

// Bytes a view takes in the record format with its extended data: the view
// header, the u16 area length, the minutiae and the block.
uint32_t View_RecordBytes(const TemplateSet& set, int view);

// No views; the next view put into the set creates a new header.
void TemplateSet_Reset(TemplateSet& set);

// Removes view v; later views and their blocks move down one place and the
// record length shrinks by the view's bytes. 1 for a view that is not there.
int TemplateSet_DeleteView(TemplateSet& set, int view);

// The record header of a new set: "FMR", " 20", length 24, capture
// equipment 0, the given size at 197 x 197, no views.
void RecordHeader_New(RecordHeader& header, uint16_t width, uint16_t height);

}  // namespace tg::templates
