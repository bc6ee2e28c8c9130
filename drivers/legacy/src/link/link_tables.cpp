#include <algorithm>
#include <cstdio>

#include "link/link.hpp"

namespace tg::legacy {

namespace {

// The fourteen interface classes of the kernel driver: fixed identifiers of
// our own (the socket folder names its sub-folders after them) and the link
// setting each starts with.
struct InterfaceClass {
  const char* name;
  LinkTriple triple;
};
constexpr InterfaceClass kClasses[kInterfaceClasses] = {
    {"5e1a0000-7c3b-4d21-9a60-000000000000", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0001-7c3b-4d21-9a60-000000000001", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0002-7c3b-4d21-9a60-000000000002", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0003-7c3b-4d21-9a60-000000000003", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0004-7c3b-4d21-9a60-000000000004", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0005-7c3b-4d21-9a60-000000000005", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0006-7c3b-4d21-9a60-000000000006", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0007-7c3b-4d21-9a60-000000000007", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0008-7c3b-4d21-9a60-000000000008", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a0009-7c3b-4d21-9a60-000000000009", {kLinkBigEndian, kVariantPaced, kFamilyVeyraB}},
    {"5e1a000a-7c3b-4d21-9a60-00000000000a", {kLinkLittleEndian, kVariantChunked, kFamilyVeyraD}},
    {"5e1a000b-7c3b-4d21-9a60-00000000000b", {kLinkLittleEndian, kVariantChunked, kFamilyOstrin}},
    {"5e1a000c-7c3b-4d21-9a60-00000000000c", {kLinkLittleEndian, kVariantOstrin, kFamilyOstrin}},
    {"5e1a000d-7c3b-4d21-9a60-00000000000d", {kLinkLittleEndian, kVariantGrab, kFamilyOstrin}},
};

}  // namespace

LinkTriple Link_ClassTriple(int classIndex) {
  if (classIndex < 0 || classIndex >= kInterfaceClasses) return {kLinkLittleEndian, kVariantPaced, kFamilyVeyraB};
  return kClasses[classIndex].triple;
}

const char* Link_ClassName(int classIndex) {
  if (classIndex < 0 || classIndex >= kInterfaceClasses) return "";
  return kClasses[classIndex].name;
}

int Link_ClassOfPort(uint16_t port, int driver) {
  if (port == kPortFirst) return kClassFirstLine;
  if (port > kPorts100 && port < kPorts100 + kPortSeriesLength) return port - kPorts100;
  if (port == kPorts100 + kPortSeriesLength || port == kPorts200) return kClassVeyraD;
  if (port == kPorts300) return driver == kDriverPort400 ? kClassOstrinVariant4 : kClassOstrin;
  if (port == kPorts400) return kClassOstrinVariant4;
  if (port == kPort500) return kClassOstrinVariant2;
  return -1;
}

bool Link::IsUsb(uint16_t port, int driver) {
  return port == kPortFirst || (port > kPorts100 && Port_InSeries(port, kPorts100)) || Port_InSeries(port, kPorts200) ||
         Port_InSeries(port, kPorts300) || port == kPorts400 ||
         (driver == kDriverListSlot && port <= kPortListSlotLast);
}

bool Link::IsSerial(uint16_t port, int driver) {
  return port >= kPortSerialFirst && port <= kPortSerialLast && driver <= kDriverPorts200;
}

FtdiReadLimits Link_FtdiStartLimits(size_t n, uint32_t timeoutMs) {
  if (n < 1024) return {timeoutMs, timeoutMs / 5};
  uint32_t total = std::max<uint32_t>(timeoutMs, 1500);
  if (n > 1048576) total += 500;
  return {total, timeoutMs / 5};
}

uint16_t Link::EntrySignature(int slot) const {
  if (slot < 0 || slot >= kLinkRows || table_[slot].path[0] == 0) return 0;
  const LinkEntry& e = table_[slot];
  uint32_t sum = static_cast<uint32_t>(100 * e.family + 10 * e.variant + e.byteOrder + slot);
  for (const char* c = e.path; *c; ++c) sum += static_cast<unsigned char>(*c);
  return static_cast<uint16_t>(sum);
}

int32_t Link::TableSignature() const {
  int32_t sum = 0;
  for (int slot = 0; slot < kLinkRows; ++slot) sum += EntrySignature(slot);
  return sum;
}

const LinkEntry& Link::Entry(int slot) const {
  static const LinkEntry kUnused;
  return slot >= 0 && slot < kLinkRows ? table_[slot] : kUnused;
}

int Link::EntryInfo(int slot, int* byteOrder, int* variant, int* family, uint16_t* signature) {
  if (slot < 0 || slot >= kLinkRows || table_[slot].path[0] == 0) {
    *byteOrder = kLinkLittleEndian;
    *variant = kVariantPaced;
    *family = kFamilyVeyraB;
    *signature = 0;
    return kStatusLowLevel;
  }
  *byteOrder = table_[slot].byteOrder;
  *variant = table_[slot].variant;
  *family = table_[slot].family;
  *signature = EntrySignature(slot);
  return 0;
}

}  // namespace tg::legacy
