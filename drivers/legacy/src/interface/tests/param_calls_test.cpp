#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver_on_simulator.hpp"
#include "interface/param_calls.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::LegacyProfile;

// The driver with one simulated scanner of element type 20 behind an FTDI
// bridge, on a fake clock, with records in a temporary folder.
class ParamCalls : public testing::DriverOnSimulatorTest {
 protected:
  void SetUp() override {
    DriverOnSimulatorTest::SetUp();
    LegacyProfile p = testing::SmallScanner();
    p.elementType = 20;
    Start({p});
  }

  ParamState state_;
};

TEST_F(ParamCalls, ParametersGoThroughTheDriversHandling) {
  uint16_t out = 0;
  EXPECT_EQ(Call_SensorConfiguration(*driver_, state_, 40, 2, 200, &out), 10005);
  Open();
  ASSERT_EQ(Call_SensorConfiguration(*driver_, state_, 40, 2, 200, &out), 0);
  EXPECT_EQ(scanner_->Parameter(40), 170) << "element type 20 takes the target 30 lower";
  EXPECT_EQ(out, 200);
  ASSERT_EQ(Call_SensorConfiguration(*driver_, state_, 40, 1, 0, &out), 0);
  EXPECT_EQ(out, 200);
  EXPECT_EQ(Call_SensorConfiguration(*driver_, state_, 99, 1, 0, &out), 8) << "a parameter the scanner does not know";
  EXPECT_EQ(out, 0);
  // The empty platen is checked before the background store is written.
  ASSERT_EQ(Call_SensorConfiguration(*driver_, state_, 82, 2, 0x8000, &out), 0);
  EXPECT_GT(out, 0) << "the scanner stored the empty platen and answers its mean";
  EXPECT_EQ(scanner_->Requests().back(), 3002);
  EXPECT_EQ(Call_SensorConfiguration(*driver_, state_, 40, 2, 200, nullptr), 108);
}

TEST_F(ParamCalls, SensingElementExchanges) {
  uint8_t first = 0, second = 0;
  EXPECT_EQ(Call_SensingElementConfiguration(*driver_, 55, 2, 7, 9, &first, &second), 10005);
  Open();
  ASSERT_EQ(Call_SensingElementConfiguration(*driver_, 55, 2, 7, 9, &first, &second), 0);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 9);
  uint16_t value = 0;
  ASSERT_EQ(Call_SensingElementArrayConfiguration(*driver_, 100, 1, 0, 2, 23, &value), 0);
  EXPECT_EQ(value, 123);
}

}  // namespace
}  // namespace tg::legacy
