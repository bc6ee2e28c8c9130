// The attached-scanner table: kernel-driver interfaces in a fixed class
// order, then the FTDI bridges of scanners; remembered for a day.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "link/link.hpp"

namespace tg::legacy {

namespace {

constexpr uint64_t kEnumerationAgeMs = 86400ull * 1000;
constexpr int kInstancesPerClass = 10;

void FillEntry(LinkEntry& e, int ftdiIndex, const std::string& path, LinkTriple t) {
  e.ftdiIndex = ftdiIndex;
  std::strncpy(e.path, path.c_str(), sizeof e.path - 1);
  e.path[sizeof e.path - 1] = 0;
  e.byteOrder = t.byteOrder;
  e.variant = t.variant;
  e.family = t.family;
}

}  // namespace

int Link::Enumerate(int* count, int* changed) {
  if (env_.registry && !env_.registry->Available()) return kStatusNoSetupLibrary;
  const uint64_t now = clock_->NowMs();
  if (enumerated_ && now - lastEnumerationMs_ < kEnumerationAgeMs) {
    *count = tableCount_;
    *changed = 0;
    return 0;
  }
  const int oldCount = tableCount_;
  const int32_t oldSignature = TableSignature();
  // The new table is made beside the old one, which stays as it is when the
  // listing fails half-way (memory that runs out throws).
  LinkEntry table[kLinkRows] = {};
  int rows = 0;
  // Kernel interfaces: the k-th openable one of a class is its instance k.
  auto addInstances = [&](int classIndex, int instances) {
    if (!env_.registry) return;
    int found = 0;
    for (const std::string& path : env_.registry->List(classIndex)) {
      if (rows == kLinkRows || found == instances) return;
      IoError error = IoError::kNone;
      if (!env_.registry->Open(path, &error)) continue;
      FillEntry(table[rows++], -1, path, Link_ClassTriple(classIndex));
      ++found;
    }
  };
  for (int classIndex : {kClassOstrinVariant2, kClassOstrinVariant4, kClassOstrin, kClassFirstLine})
    addInstances(classIndex, kInstancesPerClass);
  for (int classIndex = kClassFirstLine + 1; classIndex <= kClassFirstLineLast; ++classIndex)
    addInstances(classIndex, 1);
  addInstances(kClassVeyraD, kInstancesPerClass);
  int kernelRows = rows;
  int total = rows;
  // Bridges: only those describing themselves as scanners, each opened and
  // closed once; a failure ends this part and leaves the count at the
  // kernel rows.
  int devices = 0;
  if (env_.ftdi && env_.ftdi->DeviceCount(&devices) == 0) {
    bool failed = false;
    for (int i = 0; i < devices && !failed; ++i) {
      std::string description, serial;
      if (env_.ftdi->Description(i, &description) != 0 || description != kScannerBridgeDescription) continue;
      // The bridge in use, if any, stays the link's whatever happens here.
      struct KeepHandle {
        FtdiApi::Handle& handle;
        FtdiApi::Handle kept;
        ~KeepHandle() { handle = kept; }
      } keep{ftdiHandle_, ftdiHandle_};
      ftdiHandle_ = 0;
      if (OpenFtdi(i) != 0) {
        failed = true;
      } else {
        env_.ftdi->SerialNumber(i, &serial);
        failed = CloseUsb() != 0;
      }
      if (failed) break;
      if (rows < kLinkRows) FillEntry(table[rows++], i, serial, kFtdiTriple);
      ++total;
    }
    if (failed) total = kernelRows;
  }
  std::copy(std::begin(table), std::end(table), std::begin(table_));
  tableCount_ = total;
  *count = total;
  *changed = total != oldCount || TableSignature() != oldSignature ? 1 : 0;
  lastEnumerationMs_ = now;
  enumerated_ = true;
  return 0;
}

}  // namespace tg::legacy
