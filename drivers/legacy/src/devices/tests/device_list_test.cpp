#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/device_list.hpp"
#include "tg/legacy/optics_tables.hpp"
#include "tg/platform/data_folder.hpp"

namespace tg::legacy {
namespace {

namespace fs = std::filesystem;

std::array<uint8_t, 16> SerialOf(const std::string& text) {
  std::array<uint8_t, 16> s{};
  std::copy(text.begin(), text.end(), s.begin());
  return s;
}

// A table of attached scanners. A scanner proves its serial to a host that
// uses its device key, or to any host when it has none.
struct FakeScanner {
  int family = 0;
  int variant = 1;
  std::string serial;
  CipherKey deviceKey{};  // zero: none
  int identifyStatus = 0;
  uint16_t signature = 0x1234;
};

class FakeScanners : public ListScanners {
 public:
  std::vector<FakeScanner> rows;
  int changed = 0;
  int opens = 0;
  int open = -1;

  int Enumerate(int* count, int* ch) override {
    *count = int(rows.size());
    *ch = changed;
    return 0;
  }
  int RowSignature(int slot, uint16_t* signature) override {
    if (slot < 0 || slot >= int(rows.size())) return 118;
    *signature = rows[slot].signature;
    return 0;
  }
  int OpenAndIdentify(int slot, DeviceConfig& config, int* w, int* h) override {
    ++opens;
    EXPECT_LT(slot, kDeviceListSize) << "rows beyond the list are never opened";
    const FakeScanner& s = rows[slot];
    if (s.identifyStatus) return s.identifyStatus;
    open = slot;
    config.identity.variant = s.variant;
    config.identity.family = s.family;
    *w = 400;
    *h = 500;
    return 0;
  }
  int CheckSerial(const DeviceConfig& config, uint8_t serial[16]) override {
    EXPECT_GE(open, 0) << "serial check without an open channel";
    const FakeScanner& s = rows[open];
    if (s.deviceKey != CipherKey{} && config.deviceKey != s.deviceKey) return 115;
    const auto bytes = SerialOf(s.serial);
    std::copy(bytes.begin(), bytes.end(), serial);
    return 0;
  }
  bool ChannelOpen() override { return open >= 0; }
  void CloseChannel() override { open = -1; }
};

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("legacy_devices_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    platform::DataFolder_Override(root_.string());
    records_.SetKey({'k', 'e', 'y'});
  }
  void TearDown() override {
    platform::DataFolder_Override("");
    fs::remove_all(root_);
  }

  // A stored record under device id `id`.
  void StoreRecord(int id, int family, int variant, const std::string& serial, CipherKey key = {}) {
    DeviceConfig c;
    c.identity.identityValid = 1;
    c.identity.family = family;
    c.identity.variant = variant;
    c.identity.serialKnown = serial.empty() ? 0 : 1;
    c.identity.serial = SerialOf(serial);
    c.secretSet = key != CipherKey{};
    c.deviceKey = key;
    c.driverNumber = 5;
    records_.SetName(Config_Name(id, 0, 0, -1));
    records_.Encode(c);
    ASSERT_EQ(records_.Store(), 0);
  }

  std::vector<VantyDeviceRecord> ListAll() {
    std::vector<VantyDeviceRecord> out;
    int count = 0;
    EXPECT_EQ(list_.EnumerateAll(&count), 0);
    VantyDeviceRecord r{};
    if (list_.GetFirstDevice(&r) != 0) return out;
    out.push_back(r);
    while (list_.GetNextDevice(&r) == 0) out.push_back(r);
    return out;
  }

  fs::path root_;
  FakeScanners scanners_;
  RecordStore records_;
  DeviceList list_{scanners_, records_};
};

TEST(ModelNames, ByFamilyAndCount) {
  struct Case {
    int family, n;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, "Veyra-B", "Veyra-B"},     {1, 0, "Veyra-BW", "Veyra-B"},  {2, 1, "Veyra-D+1", "Veyra-D"},
      {3, 0, "Ostrin", "Ostrin"},       {4, 2, "Ostrin+2", "Ostrin"},   {5, 0, "Veyra-A", "Veyra-A"},
      {6, 0, "Veyra-C", "Veyra-C"},     {7, 9, "Veyra-E+9", "Veyra-E"}, {8, 0, "Ostrin-PRO", "Ostrin"},
      {9, 0, "Veyra-C-PIV", "Veyra-C"}, {10, 0, "Veyra-B", "Veyra-B"},  {255, 0, "Veyra-B", "Veyra-B"},
      {2, 10, "Veyra-D+:", "Veyra-D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModelName(c.family, c.n), c.name) << "family " << c.family << " n " << c.n;
    EXPECT_STREQ(ModelLine(c.family), c.line) << "family " << c.family;
  }
}

TEST_F(DeviceListTest, TwoScannersOfOneFamilyAreNumberedInListOrder) {
  scanners_.rows = {{2, 3, "D-ONE"}, {2, 3, "D-TWO"}};
  const std::vector<VantyDeviceRecord> all = ListAll();
  ASSERT_EQ(all.size(), 2u);
  ResolutionRow row;
  ASSERT_EQ(Resolution_FirstRow(2, &row), 0);
  const char* names[] = {"Veyra-D", "Veyra-D+1"};
  const char* serials[] = {"D-ONE", "D-TWO"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].deviceId, 900 + i);
    EXPECT_EQ(all[i].slot, i);
    EXPECT_EQ(all[i].driverNumber, 5);
    EXPECT_EQ(all[i].status, 0);
    EXPECT_STREQ(all[i].modelName, names[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all[i].serial)), serials[i]);
    EXPECT_EQ(all[i].width, row.width);
    EXPECT_EQ(all[i].height, row.height);
    EXPECT_EQ(all[i].resolution, row.ppi);
    EXPECT_EQ(all[i].signature, 0x1234);
    EXPECT_EQ(all[i].family, 2);
  }
  EXPECT_EQ(scanners_.opens, 2) << "each entry is probed once";
  ListAll();
  EXPECT_EQ(scanners_.opens, 2);
}

TEST_F(DeviceListTest, AChangedRowIsProbedAgain) {
  scanners_.rows = {{2, 3, "D-ONE"}};
  ListAll();
  scanners_.rows[0] = {6, 1, "C-ONE", {}, 0, 0x4321};
  const std::vector<VantyDeviceRecord> all = ListAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(all[0].modelName, "Veyra-C");
  EXPECT_EQ(all[0].signature, 0x4321);
}

TEST_F(DeviceListTest, ProbeFailuresAreKeptAndSkipped) {
  scanners_.rows = {{0, 1, "B-ONE", {}, 116}, {6, 1, "C-ONE"}, {1, 1, "BW", {9}}};
  int count = 0;
  ASSERT_EQ(list_.EnumerateAll(&count), 0);
  EXPECT_EQ(count, 3);
  VantyDeviceRecord r{};
  EXPECT_EQ(list_.GetFirstDevice(&r), 116) << "the identity read failed";
  r.deviceId = 900;
  ASSERT_EQ(list_.GetNextDevice(&r), 0);
  EXPECT_EQ(r.deviceId, 901);
  EXPECT_EQ(list_.GetNextDevice(&r), 115) << "the last scanner's serial cannot be verified";
  EXPECT_EQ(list_.Entry(2).status, 115);
  EXPECT_EQ(list_.ProbeAll(), 104);
}

TEST_F(DeviceListTest, SlotsBeyondTheListAreNoScanner) {
  for (int i = 0; i < 30; ++i) scanners_.rows.push_back({0, 1, "B" + std::to_string(i)});
  int count = 0;
  ASSERT_EQ(list_.EnumerateAll(&count), 0);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(scanners_.opens, 20) << "only the list's 20 entries are probed";
  VantyDeviceRecord r{};
  EXPECT_EQ(list_.Fill(20, &r), 118);
  EXPECT_EQ(list_.Fill(-1, &r), 118);
  r.deviceId = 919;
  EXPECT_EQ(list_.GetNextDevice(&r), 118);
  ConfigIdentity id;
  EXPECT_EQ(list_.Link(20, id), 111);
  EXPECT_EQ(list_.Identity(25, &id), -1);
  int slot = -1;
  EXPECT_EQ(list_.SlotForPort(100 + 25, 0, &slot), -1) << "a name beyond the list is not searched";
}

TEST_F(DeviceListTest, PortCodesFindListSlots) {
  scanners_.rows = {{6, 1, "C"}, {2, 3, "D"}, {0, 1, "B0"}, {0, 1, "B1"}, {0, 1, "B2"}, {2, 3, "D1"}, {8, 5, "O"}};
  int count = 0;
  ASSERT_EQ(list_.EnumerateAll(&count), 0);
  struct Case {
    int code, driver, slot;
  };
  const Case cases[] = {
      {0, 0, 2},                  // Veyra-B comes before Veyra-C in the family order
      {102, 0, 4},                // "Veyra-B+2"
      {101, 0, 3},                // "Veyra-B+1"
      {103, 0, -1},               // no "+3"
      {50, 0, -1},                // codes 1 to 100 are no list codes
      {200, 1, 1},                // "Veyra-D"
      {201, 1, 5},                // "Veyra-D+1"
      {199, 1, -1}, {300, 2, 6},  // "Ostrin-PRO" is of the Ostrin line
      {7, 5, 7},                  // driver 5: the code is the slot
      {0, 3, -1},
  };
  for (const Case& c : cases) {
    int slot = -1;
    const int s = list_.SlotForPort(c.code, c.driver, &slot);
    EXPECT_EQ(s == 0 ? slot : -1, c.slot) << "code " << c.code << " driver " << c.driver;
  }
}

TEST_F(DeviceListTest, ProbeLinksTheRecordOfTheSameScanner) {
  StoreRecord(900, 6, 1, "OTHER");
  StoreRecord(901, 6, 1, "C-ONE");
  scanners_.rows = {{6, 1, "C-ONE"}};
  ListAll();
  EXPECT_EQ(list_.LinkedId(0), 901);
}

TEST_F(DeviceListTest, ASlotWithoutItsOwnRecordIsLinkedWhenItsChannelOpens) {
  StoreRecord(903, 6, 1, "C-ONE");
  scanners_.rows = {{6, 1, "C-ONE"}};
  ListAll();
  EXPECT_EQ(list_.LinkedId(0), -1) << "the search ends at the missing record 900";
  ConfigIdentity id;
  ASSERT_EQ(list_.Identity(0, &id), 0);
  ASSERT_EQ(list_.AssignId(0, id), 0);
  EXPECT_EQ(list_.LinkedId(0), 903);
}

TEST_F(DeviceListTest, AssignIdPrefersFreeIdsInTurn) {
  StoreRecord(900, 2, 3, "D-OTHER");   // another scanner
  StoreRecord(901, 6, 1, "", {1, 2});  // no serial, a key
  StoreRecord(902, 2, 3, "");          // no serial, no key, another model
  StoreRecord(903, 6, 1, "");          // no serial, no key, same model
  scanners_.rows = {{6, 1, "C-NEW"}};
  ListAll();
  ConfigIdentity id;
  ASSERT_EQ(list_.Identity(0, &id), 0);
  ASSERT_EQ(list_.AssignId(0, id), 0);
  EXPECT_EQ(list_.LinkedId(0), 903);
}

TEST_F(DeviceListTest, AssignIdSkipsIdsOfOtherEntries) {
  StoreRecord(900, 6, 1, "C-ONE");
  scanners_.rows = {{6, 1, "C-ONE"}, {6, 1, "C-TWO"}};
  ListAll();
  ASSERT_EQ(list_.LinkedId(0), 900);
  ConfigIdentity id;
  ASSERT_EQ(list_.Identity(1, &id), 0);
  ASSERT_EQ(list_.AssignId(1, id), 0);
  EXPECT_EQ(list_.LinkedId(1), 901) << "the first free id without a record";
}

// The scanner keeps a device key the host no longer knows in its list probe;
// its record does, and verifies the serial.
TEST_F(DeviceListTest, ARecordWithTheDeviceKeyVerifiesTheSerial) {
  const CipherKey key = {7, 7, 7};
  StoreRecord(900, 2, 3, "", key);
  scanners_.rows = {{2, 3, "D-KEYED", key}};
  const std::vector<VantyDeviceRecord> all = ListAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all[0].serial)), "D-KEYED");
  EXPECT_EQ(list_.LinkedId(0), 900);
}

TEST_F(DeviceListTest, RecordlessFamiliesAreNotLinked) {
  StoreRecord(900, 3, 4, "OSTRIN");
  scanners_.rows = {{3, 4, "OSTRIN"}};
  ListAll();
  EXPECT_EQ(list_.LinkedId(0), -1);
  EXPECT_TRUE(list_.IsRecordless(0));
}

}  // namespace
}  // namespace tg::legacy
