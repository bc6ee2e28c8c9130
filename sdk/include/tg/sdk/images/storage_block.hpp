// Storage blocks of QorviBuffer records.
//
// A block is a whole number of kilobytes, 1024-byte aligned; its first u16
// holds its size in kilobytes and its data start at byte 2. The record in
// the caller's memory holds the block's address packed into three fields.
// The record is outside input: only blocks this library handed out and has
// not freed are ever used, so a forged, stale or uninitialised record reads
// as "no storage" instead of reaching memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorvi.h"

namespace tg::sdk {

inline constexpr size_t kBlockUnit = 1024;
inline constexpr size_t kBlockHeaderBytes = 2;
inline constexpr size_t kMaxBlockUnits = 65535;  // the size word is 16 bits
inline constexpr size_t kMaxBufferBytes = kMaxBlockUnits * kBlockUnit - kBlockHeaderBytes;
static_assert(kMaxBufferBytes == QORVI_MAX_BUFFER_BYTES);

// The data area of a live block of the record; null when the record has no
// storage or names a block that is not one of ours.
struct BufferData {
  uint8_t* data = nullptr;
  size_t capacity = 0;  // data bytes the block holds
  explicit operator bool() const { return data != nullptr; }
};
BufferData Buffer_Data(const QorviBuffer& buf);

// Makes room for n data bytes: a block too small (or none) is freed and a
// new one of ceil((n + 2) / 1024) kilobytes takes its place; otherwise the
// whole data area is cleared. QORVI_OK; QORVI_SIZE_TOO_LARGE above
// kMaxBufferBytes and QORVI_NO_MEMORY when the new block cannot be had
// (nothing changed then: the record keeps its block and its content).
int Buffer_MakeRoom(QorviBuffer& buf, size_t n);

// Gives the record a new block of one kilobyte after zeroing it.
int Buffer_New(QorviBuffer& buf);

// Frees the record's block when it is a live one and zeroes the record.
void Buffer_Delete(QorviBuffer& buf);

// The image of the record: its pixels when width and height are positive
// and width x height bytes fit its block; else null.
const uint8_t* Buffer_ImagePixels(const QorviBuffer& buf);

// The address packing of the record (exposed for tests).
uintptr_t Buffer_PackedAddress(const QorviBuffer& buf);
void Buffer_SetAddress(QorviBuffer& buf, uintptr_t address);

// Number of live blocks (tests check that nothing leaks).
size_t Buffer_LiveBlocks();

}  // namespace tg::sdk
