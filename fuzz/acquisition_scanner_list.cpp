// Random scanner lists from the driver through the acquisition library's
// enumeration: device records of any content (ids repeated, cycles, id 0),
// walked to their end and searched for the active scanner. Every walk must
// end, and every record must be re-laid within the caller's record.
//
// Input: the active scanner id (int32), then whole 76-byte device records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fake_driver.hpp"
#include "tg/acquisition/scanner_list.hpp"
#include "tg/common/byte_reader.hpp"

namespace {

using namespace tg::acquisition;

// More than a list may deliver: a walk that does not end stops the run.
constexpr int kWalkLimit = kMaxListedScanners + 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tg::ByteReader reader(data, size);
  int32_t active = 0;
  reader.I32le(active);
  tg::platform::FakeClock clock(1000);
  testing::FakeDriver driver(&clock);
  VantyDeviceRecord record;
  while (reader.Bytes(&record, sizeof record)) driver.devices.push_back(record);

  LibraryState lib(driver, clock);
  SetActiveScanner(lib, active);
  int count = 0;
  EnumerateScanners(lib, &count);
  QorviscanDeviceInfo info;
  int delivered = 0;
  while (GetNextScanner(lib, &info) == QORVISCAN_OK) {
    if (info.model[sizeof info.model - 1] != '\0') std::abort();
    if (++delivered > kWalkLimit) std::abort();
  }
  GetActiveDeviceInfo(lib, &info);
  return 0;
}
