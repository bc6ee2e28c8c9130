// A scriptable scanner driver for the tests: the 44 VANTY_* functions as
// plain functions reached through a name table, a frame script (one frame
// per capture, the last one repeating), failure injection and a call log.
// One FakeDriver is current at a time (its functions are global).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tg/acquisition/driver_table.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/platform/clock.hpp"

namespace tg::acquisition::testing {

// A device record of the scanner list with the given id and a model name.
VantyDeviceRecord Fake_DeviceRecord(int id, const char* model);

struct FakeFrame {
  GreyImage image;       // delivered by the transfers
  uint8_t presence = 0;  // VANTY_FingerPresence
  uint8_t contrast = 0;  // every block of VANTY_ContrastImage
  int rollProgress = 0;  // VANTY_TransferImageRolled
  int rollColumn = 0;    // written into the first row of rolled frames
};

class FakeDriver final : public DriverLibrary {
 public:
  explicit FakeDriver(platform::FakeClock* clock = nullptr);
  ~FakeDriver() override;
  FakeDriver(const FakeDriver&) = delete;
  FakeDriver& operator=(const FakeDriver&) = delete;

  bool Load() override;
  void* Symbol(const char* name) override;

  // ---- set-up ----
  // Leaves a name out of the driver (with or without the VANTY_ prefix).
  void Remove(const std::string& name);
  // From call number afterCalls + 1 on, the function returns status, times
  // times (-1: for ever).
  void FailOn(const std::string& name, int status, int afterCalls = 0, int times = -1);

  bool loadFails = false;
  bool scannerInfoFails = false;
  uint8_t modelCode = 4;  // a current model that needs no link check
  int sensorWidth = 500;
  int sensorHeight = 500;
  uint32_t negotiated = 1;
  int serialStatus = 0;
  int backgroundOn = 1;
  int outputDpi = 500;
  // Sizes the transfers report instead of the frame's (0: the frame's).
  int announceWidth = 0, announceHeight = 0;  // with a null output
  int reportWidth = 0, reportHeight = 0;      // with an output
  std::vector<FakeFrame> frames;              // empty: a blank 500 x 500 frame
  // The scanner list: VANTY_GetFirstDevice delivers the first record,
  // VANTY_GetNextDevice the record after the first one with the id it is
  // given (118 at the end, as the drivers answer).
  std::vector<VantyDeviceRecord> devices;
  int lastImageSide = 1000;    // VANTY_GetLastImageNormal fills a square of this side
  uint32_t msPerCapture = 80;  // the fake clock moves on at every capture

  // ---- observations ----
  std::vector<std::string> calls;  // "Init", "SetBlobEx(5,5)", "SensorConfiguration(90,2,8192)", ...
  int loads = 0;
  int Count(const std::string& name) const;
  // Values written to a sensor parameter, in order.
  std::vector<int> Writes(int param) const;
  // Calls from index from on, as one text ("Init OpenChannel ...").
  std::string CallsFrom(size_t from) const;
  size_t captures = 0;

  // ---- used by the fake functions ----
  static FakeDriver& Current();
  int Enter(const char* name, const std::string& logged = {});
  const FakeFrame& Frame();
  platform::FakeClock* clock;

 private:
  struct Failure {
    int status;
    int afterCalls;
    int times;
  };
  std::set<std::string> removed_;
  std::map<std::string, Failure> failures_;
  std::map<std::string, int> callCounts_;
};

}  // namespace tg::acquisition::testing
