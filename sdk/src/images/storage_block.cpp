#include "tg/sdk/images/storage_block.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "tg/common/byte_reader.hpp"

namespace tg::sdk {
namespace {

constexpr unsigned kLowShift = 10;   // bits 10-41 in `storage`
constexpr unsigned kHighShift = 42;  // bits 42-57 in `storageHigh`
constexpr unsigned kTopShift = 58;   // bits 58-63 in `storageTop`

// The blocks handed out and not yet freed.
std::mutex gBlocksMutex;
std::unordered_set<uintptr_t> gLiveBlocks;

bool IsLive(uintptr_t address) {
  std::lock_guard lock(gBlocksMutex);
  return gLiveBlocks.count(address) != 0;
}

// Null when memory runs out, for the block or for its place in the set.
uint8_t* AllocateBlock(size_t units) {
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(kBlockUnit, units * kBlockUnit));
  if (!block) return nullptr;
  PutU16le(block, uint16_t(units));
  std::memset(block + kBlockHeaderBytes, 0, units * kBlockUnit - kBlockHeaderBytes);
  try {
    std::lock_guard lock(gBlocksMutex);
    gLiveBlocks.insert(reinterpret_cast<uintptr_t>(block));
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

void FreeBlock(uintptr_t address) {
  {
    std::lock_guard lock(gBlocksMutex);
    if (gLiveBlocks.erase(address) == 0) return;
  }
  std::free(reinterpret_cast<void*>(address));
}

// A block whose address bits 10-41 are all zero cannot be told from "no
// storage" in the record; such a block is exchanged for another.
uint8_t* AllocateRecordable(size_t units) {
  uint8_t* block = AllocateBlock(units);
  if (block && (reinterpret_cast<uintptr_t>(block) >> kLowShift & 0xFFFFFFFFu) == 0) {
    uint8_t* other = AllocateBlock(units);
    FreeBlock(reinterpret_cast<uintptr_t>(block));
    block = other;
  }
  return block;
}

size_t UnitsFor(size_t n) { return (n + kBlockHeaderBytes + kBlockUnit - 1) / kBlockUnit; }

}  // namespace

uintptr_t Buffer_PackedAddress(const QorviBuffer& buf) {
  if (buf.storage == 0) return 0;
  return (uintptr_t(buf.storageHigh) << kHighShift) + (uintptr_t(buf.storage) << kLowShift);
}

void Buffer_SetAddress(QorviBuffer& buf, uintptr_t address) {
  buf.storage = uint32_t(address >> kLowShift);
  buf.storageHigh = uint16_t(address >> kHighShift);
  buf.storageTop = uint8_t(address >> kTopShift);
}

BufferData Buffer_Data(const QorviBuffer& buf) {
  const uintptr_t address = Buffer_PackedAddress(buf);
  if (address == 0 || !IsLive(address)) return {};
  auto* block = reinterpret_cast<uint8_t*>(address);
  return {block + kBlockHeaderBytes, GetU16le(block) * kBlockUnit - kBlockHeaderBytes};
}

int Buffer_MakeRoom(QorviBuffer& buf, size_t n) {
  if (n > kMaxBufferBytes) return QORVI_SIZE_TOO_LARGE;
  const BufferData current = Buffer_Data(buf);
  if (current && current.capacity >= n) {
    std::memset(current.data, 0, current.capacity);
    return QORVI_OK;
  }
  // The new block first: when there is none, the record keeps its old one.
  uint8_t* block = AllocateRecordable(UnitsFor(n));
  if (!block) return QORVI_NO_MEMORY;
  if (current) FreeBlock(Buffer_PackedAddress(buf));
  Buffer_SetAddress(buf, reinterpret_cast<uintptr_t>(block));
  return QORVI_OK;
}

int Buffer_New(QorviBuffer& buf) {
  std::memset(&buf, 0, sizeof buf);
  return Buffer_MakeRoom(buf, 1);
}

void Buffer_Delete(QorviBuffer& buf) {
  const uintptr_t address = Buffer_PackedAddress(buf);
  if (address) FreeBlock(address);
  std::memset(&buf, 0, sizeof buf);
}

const uint8_t* Buffer_ImagePixels(const QorviBuffer& buf) {
  const BufferData d = Buffer_Data(buf);
  if (!d || buf.width <= 0 || buf.height <= 0) return nullptr;
  if (uint64_t(buf.width) * uint64_t(buf.height) > d.capacity) return nullptr;
  return d.data;
}

size_t Buffer_LiveBlocks() {
  std::lock_guard lock(gBlocksMutex);
  return gLiveBlocks.size();
}

}  // namespace tg::sdk
