/*
 * Checks that the scanner factory makes, opens, keeps, reuses and releases one device object for
 * each requested type, and that it falls back from the slap scanner to the camera. The makers hand
 * out LoggedDevice objects that add "make", "open", "buttons", "close" and "destroy" lines to a
 * shared log, so a test compares that log against the exact life the factory gave each object. The
 * Factory fixture holds the log, the open statuses the makers use, the store and the button
 * actions, and Take empties the log between checks.
 */
#include "tg/enrollment/scanner_factory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_slap_tools.hpp"

namespace tg::enrollment {
namespace {

using test::FakeSlapTools;
using test::FakeSlapToolsScript;

// A device that logs its life and opens as told.
class LoggedDevice final : public CAFISImageLoader {
 public:
  // The name of an sdk device carries the slap and roll arguments its maker got, so the log shows
  // what the factory asked for.
  LoggedDevice(std::string name, int openStatus, int rolls, std::vector<std::string>* log)
      : CAFISImageLoader(std::make_unique<FakeSlapTools>(FakeSlapToolsScript{})),
        name_(std::move(name)),
        open_(openStatus),
        rolls_(rolls),
        log_(log) {
    log_->push_back("make " + name_);
  }
  // Logging on destruction shows when the factory drops an object, and whether it closed it first.
  ~LoggedDevice() override { log_->push_back("destroy " + name_); }
  int Open() override {
    log_->push_back("open " + name_);
    return open_;
  }
  int Close() override {
    log_->push_back("close " + name_);
    return 0;
  }
  int IsRollCapable() override { return rolls_; }
  // Calls the sink at once with 7, so the fixture's actions list holds 7 exactly when the factory
  // installed a button sink.
  void SetDeviceButtonSink(DeviceButtonSink sink) override {
    log_->push_back("buttons " + name_);
    sink(7);
  }

 private:
  std::string name_;
  int open_, rolls_;
  // Not owned: it points at Factory::log, declared before factory so that it outlives any device
  // the factory still keeps.
  std::vector<std::string>* log_;
};

struct Factory {
  std::vector<std::string> log;
  int sdkOpen = 0, cameraOpen = 0, sdkRolls = 1;
  bool camera = true;
  // The makers capture this and read sdkOpen, cameraOpen, sdkRolls and camera only when called, so
  // a test may change them after construction, before Select.
  ScannerFactory factory{Makers()};
  AfisImageStore store;
  std::vector<int> actions;

  ScannerMakers Makers() {
    ScannerMakers m;
    m.imageLoader = [this] { return std::make_unique<LoggedDevice>("loader", 0, 1, &log); };
    m.sdkScanner = [this](int slap, int roll) {
      return std::make_unique<LoggedDevice>("sdk slap=" + std::to_string(slap) + " roll=" + std::to_string(roll),
                                            sdkOpen, sdkRolls, &log);
    };
    m.cameraScanner = [this]() -> std::unique_ptr<CAFISDevice> {
      // A null return stands for a machine with no camera.
      if (!camera) return nullptr;
      return std::make_unique<LoggedDevice>("camera", cameraOpen, 0, &log);
    };
    // Always opens with -1, so kDeviceOtherSdk never leaves a kept object here.
    m.otherMakerScanner = [this] { return std::make_unique<LoggedDevice>("other", -1, 1, &log); };
    return m;
  }
  CAFISDevice* Select(int type, int flags, int* roll = nullptr) {
    return factory.SelectScannerObject(
        type, flags, &store, [this](int a) { actions.push_back(a); }, roll);
  }
  // Returns the log and leaves it empty, so each check sees only the events since the last Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(ScannerFactory, KeepsOneObjectPerType) {
  Factory f;
  int roll = -1;
  CAFISDevice* first = f.Select(kDeviceSdk, 0xC7FF, &roll);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(roll, 1);
  EXPECT_EQ(first->Store(), &f.store);
  // Flags 0xC7FF reach the sdk maker with its 0x8000 bit as roll=32768, and roll comes back 1.
  EXPECT_EQ(f.Take(), (Log{"make sdk slap=0 roll=32768", "open sdk slap=0 roll=32768"}));
  // 0x47FF differs only in the 0x8000 bit; the kept object is returned and nothing is logged.
  EXPECT_EQ(f.Select(kDeviceSdk, 0x47FF, &roll), first) << "reused unchanged";
  EXPECT_EQ(roll, 0) << "no rolled fingers asked for";
  EXPECT_EQ(f.Take(), Log{});
  ASSERT_NE(f.Select(kDeviceNone, 0xC7FF), nullptr);
  // Changing the type closes and destroys the kept object before the new one is made.
  EXPECT_EQ(f.Take(),
            (Log{"close sdk slap=0 roll=32768", "destroy sdk slap=0 roll=32768", "make loader", "open loader"}));
  EXPECT_EQ(f.factory.CachedType(), kDeviceNone);
}

TEST(ScannerFactory, TheSlapTypeFallsBackToTheCamera) {
  struct Case {
    const char* what;
    int sdkOpen, cameraOpen;
    bool camera;
    const char* chosen;  // null: no object
    bool fellBack;
    Log log;
  };
  const Case cases[] = {
      {"the slap scanner opens", 0, 0, true, "sdk", false, {"make sdk slap=1 roll=0", "open sdk slap=1 roll=0"}},
      {"the camera instead",
       -1,
       0,
       true,
       "camera",
       true,
       {"make sdk slap=1 roll=0", "open sdk slap=1 roll=0", "destroy sdk slap=1 roll=0", "make camera", "open camera",
        "buttons camera"}},
      {"neither opens",
       -1,
       -1,
       true,
       nullptr,
       false,
       {"make sdk slap=1 roll=0", "open sdk slap=1 roll=0", "destroy sdk slap=1 roll=0", "make camera", "open camera",
        "destroy camera"}},
      {"no camera",
       -1,
       0,
       false,
       nullptr,
       false,
       {"make sdk slap=1 roll=0", "open sdk slap=1 roll=0", "destroy sdk slap=1 roll=0"}},
  };
  for (const Case& c : cases) {
    Factory f;
    f.sdkOpen = c.sdkOpen;
    f.cameraOpen = c.cameraOpen;
    f.camera = c.camera;
    int roll = -1;
    // The slap type makes the sdk device with slap=1; flags 0x4000 ask for no roll.
    CAFISDevice* device = f.Select(kDeviceSlap, 0x4000, &roll);
    EXPECT_EQ(device != nullptr, c.chosen != nullptr) << c.what;
    EXPECT_EQ(f.factory.FellBack(), c.fellBack) << c.what;
    // A device that fails to open is destroyed without a close, and only a camera that opens gets
    // a button sink.
    EXPECT_EQ(f.Take(), c.log) << c.what;
    EXPECT_EQ(f.actions, c.fellBack ? std::vector<int>{7} : std::vector<int>{}) << c.what;
    EXPECT_EQ(roll, 0) << c.what;
  }
}

TEST(ScannerFactory, DevicesThatDoNotOpenAreNotKept) {
  struct Case {
    int type;
    Log log;
  };
  const Case cases[] = {
      {kDeviceSdk, {"make sdk slap=0 roll=0", "open sdk slap=0 roll=0", "destroy sdk slap=0 roll=0"}},
      {kDeviceOtherSdk, {"make other", "open other", "destroy other"}},
      {4, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    Factory f;
    // 118 makes the sdk device fail to open; types 4 and -1 call no maker at all.
    f.sdkOpen = 118;
    EXPECT_EQ(f.Select(c.type, 0x47FF), nullptr) << c.type;
    EXPECT_EQ(f.factory.Cached(), nullptr) << c.type;
    EXPECT_EQ(f.Take(), c.log) << c.type;
  }
}

// The kept object is closed when the factory goes (the library unloads).
TEST(ScannerFactory, ReleaseClosesTheKeptObject) {
  std::vector<std::string> log;
  {
    Factory f;
    ASSERT_NE(f.Select(kDeviceSdk, 0), nullptr);
    f.Take();
    // Closes, then destroys, the kept object and leaves the factory with none.
    f.factory.Release();
    EXPECT_EQ(f.Take(), (Log{"close sdk slap=0 roll=0", "destroy sdk slap=0 roll=0"}));
    EXPECT_EQ(f.factory.Cached(), nullptr);
  }
}

TEST(ScannerFactory, TheLibraryMakersAreTheLoaderAndTheOtherMakersScanner) {
  ScannerFactory factory(DefaultScannerMakers());
  AfisImageStore store;
  // No action callback and no roll pointer are passed; the loader still opens.
  CAFISDevice* loader = factory.SelectScannerObject(kDeviceNone, 0xC7FF, &store, nullptr, nullptr);
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(dynamic_cast<CAFISImageLoader*>(loader), nullptr);
  EXPECT_EQ(factory.SelectScannerObject(kDeviceOtherSdk, 0xC7FF, &store, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace tg::enrollment
