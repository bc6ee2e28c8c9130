/*
 * Tests the legacy driver's session calls against simulated scanners behind FTDI bridges: init and
 * channel open, device keys kept across processes, cipher negotiation, match-on-board echo,
 * identification by parameters, enumeration, standby, host configuration, scanner selection,
 * unreadable records and calls made without a session. Each test builds profiles with Scanner,
 * hands them to Start, then drives driver_. It checks the driver's config, the opcodes each
 * scanner received (through Requested) and the records written to the data folder (through
 * ReadRecord and DataPath). Tests that call Restart read back what an earlier driver stored.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cipher/driver_keys.hpp"
#include "driver_on_simulator.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/legacy_driver.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/sim/legacy/fake_ftdi.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

namespace fs = std::filesystem;
using sim::legacy::FakeFtdi;
using sim::legacy::Fault;
using sim::legacy::FaultSpec;
using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;
using testing::TempFolder;

// Builds a small profile of the given family with byte order 2 and the given serial; the serial
// must not be longer than the profile's serial array, since the copy does not check its length.
LegacyProfile Scanner(int family, const std::string& serial) {
  LegacyProfile p = testing::SmallScanner(family);
  p.byteOrder = 2;
  // The serial is zeroed first so the bytes after a short serial stay zero; Text relies on that
  // zero as the end of the string.
  std::fill(std::begin(p.serial), std::end(p.serial), 0);
  std::copy(serial.begin(), serial.end(), p.serial);
  return p;
}

// Reads at most n bytes and stops at the first zero, so "VC-000123" in a 16-byte field gives a
// 9-character string; with no zero it keeps all n bytes.
std::string Text(const uint8_t* bytes, size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), n));
}

// The driver over FTDI bridges with simulated scanners behind them, on a
// fake clock, with its records in a temporary data folder and default keys.
class DriverOnSimulator : public testing::DriverOnSimulatorTest {
 protected:
  // True if the scanner at that index received the opcode in any request so far.
  bool Requested(int scanner, uint16_t opcode) {
    const std::vector<uint16_t> r = scanners_[scanner]->Requests();
    return std::find(r.begin(), r.end(), opcode) != r.end();
  }

  // The record stored under name, read with the default key.
  int ReadRecord(const std::string& name, DeviceConfig* config) {
    RecordStore store;
    store.SetKey(DriverKey_Default());
    store.SetName(name);
    if (int s = store.Load()) return s;
    return store.Decode(*config);
  }

  // Records live in the data subfolder under a three-digit name; port 15, for example, gives
  // 015_VANTY_BLOB, as the host-config test checks.
  std::string DataPath(const std::string& name) { return folder_.Path() + "/data/" + name; }
};

TEST_F(DriverOnSimulator, InitAndOpenNegotiateVerifyAndSave) {
  Start({Scanner(6, "VC-000123")});
  ASSERT_EQ(driver_->Init(), 0);
  // With one scanner found, Init selects driver number 5 and port code 0.
  EXPECT_EQ(driver_->Config().driverNumber, 5) << "the one scanner is selected";
  EXPECT_EQ(driver_->Config().portCode, 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);

  // Opcode 1000 is the negotiation and 1004 the serial check; both must happen during the open.
  EXPECT_TRUE(Requested(0, 1000)) << "negotiation";
  EXPECT_TRUE(Requested(0, 1004)) << "serial check";
  EXPECT_TRUE(scanners_[0]->Security().Negotiated());
  const DeviceConfig& c = driver_->Config();
  EXPECT_EQ(c.negotiated, 1);
  EXPECT_EQ(c.identity.serialKnown, 1);
  EXPECT_EQ(Text(c.identity.serial.data(), 16), "VC-000123");
  EXPECT_EQ(driver_->DeviceList().LinkedId(0), 900);

  DeviceConfig stored;
  ASSERT_EQ(ReadRecord("900_VANTY_BLOB", &stored), 0);
  EXPECT_EQ(stored.negotiated, 1);
  EXPECT_EQ(stored.identity.identityValid, 1);
  EXPECT_EQ(stored.identity.family, 6);
  EXPECT_EQ(Text(stored.identity.serial.data(), 16), "VC-000123");
  // The saved record must be readable and writable by its owner alone, mode 0600.
  struct stat st {};
  ASSERT_EQ(stat(DataPath("900_VANTY_BLOB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  uint8_t serial[16] = {};
  EXPECT_EQ(driver_->SerialNumberRequest(serial), 0);
  EXPECT_EQ(Text(serial, 16), "VC-000123");
}

TEST_F(DriverOnSimulator, ADeviceKeyIsSharedStoredAndUsedByTheNextProcess) {
  Start({Scanner(6, "VC-KEYED")});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  const uint8_t secret[16] = {'s', 'h', 'a', 'r', 'e', 'd'};
  ASSERT_EQ(driver_->SharedSecret(secret), 0);
  ASSERT_TRUE(scanners_[0]->Security().HasDeviceKey());
  EXPECT_EQ(scanners_[0]->Security().DeviceKey(), driver_->Config().deviceKey);
  // A second shared secret is refused with 103 once a device key is set.
  EXPECT_EQ(driver_->SharedSecret(secret), 103) << "a key is set already";
  uint8_t serial[16] = {};
  EXPECT_EQ(driver_->SerialNumberRequest(serial), 0) << "the serial now comes under the device key";
  DeviceConfig stored;
  ASSERT_EQ(ReadRecord("900_VANTY_BLOB", &stored), 0);
  EXPECT_EQ(stored.secretSet, 1);
  EXPECT_EQ(stored.deviceKey, driver_->Config().deviceKey);
  const CipherKey key = stored.deviceKey;

  // After the restart the device list entry must verify with the key from the stored record,
  // giving status 0 and linked id 900.
  Restart();
  ASSERT_EQ(driver_->Init(), 0);
  EXPECT_EQ(driver_->DeviceList().Entry(0).status, 0) << "verified with the stored record's key";
  EXPECT_EQ(driver_->DeviceList().LinkedId(0), 900);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  EXPECT_EQ(driver_->Config().secretSet, 1);
  EXPECT_EQ(driver_->Config().deviceKey, key);
  std::fill(std::begin(serial), std::end(serial), 0);
  EXPECT_EQ(driver_->SerialNumberRequest(serial), 0);
  EXPECT_EQ(Text(serial, 16), "VC-KEYED");
}

TEST_F(DriverOnSimulator, NegotiationOnceAndOnlyInsideTheOffer) {
  LegacyProfile p = Scanner(6, "VC-1");
  p.cipherOffer = 0x0F;
  Start({p});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  uint8_t mode = 0;
  uint16_t cipher = 0, key = 0;
  // The open already negotiated, so an explicit negotiation is refused with 103.
  EXPECT_EQ(driver_->EncryptionNegoziation(1, 8, 1, &mode, &cipher, &key), 103) << "negotiated at the open";

  // Clearing the flag allows a second negotiation; requesting 0x0C against the offer 0x0F must
  // give cipher 4, and that choice is saved in the record.
  driver_->Config().negotiated = 0;
  ASSERT_EQ(driver_->EncryptionNegoziation(1, 0x0C, 1, &mode, &cipher, &key), 0);
  EXPECT_EQ(cipher, 4);
  EXPECT_EQ(driver_->Config().cipherMode, 4);
  DeviceConfig stored;
  ASSERT_EQ(ReadRecord("900_VANTY_BLOB", &stored), 0);
  EXPECT_EQ(stored.cipherMode, 4) << "saved";
}

// Match-on-board through the driver under Twofish and a device key: each
// sub-command's data comes back as sent, whether its input or its output
// (whole blocks, its length field counting the nonce) is enciphered.
TEST_F(DriverOnSimulator, MatchOnBoardEchoesUnderTheNegotiatedCipher) {
  LegacyProfile p = Scanner(6, "VC-MOB");
  p.cipherOffer = 0x0F;
  p.keyOffer = 0x03;
  Start({p});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  driver_->Config().negotiated = 0;
  uint8_t mode = 0;
  uint16_t cipher = 0, key = 0;
  // Cipher 0x02 and key 0x02 both lie inside the offers 0x0F and 0x03, so the answer must be
  // cipher 2 and key 2.
  ASSERT_EQ(driver_->EncryptionNegoziation(1, 0x02, 0x02, &mode, &cipher, &key), 0);
  ASSERT_EQ(cipher, 2);
  ASSERT_EQ(key, 2);
  const uint8_t secret[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  ASSERT_EQ(driver_->SharedSecret(secret), 0);

  struct Case {
    uint16_t sub;
    uint32_t capacity;  // the caller's outLength
    const char* what;
  };
  const Case cases[] = {
      {1, 21, "plain both ways"},
      {3, 21, "enciphered input"},
      {15, 40, "enciphered output of variable length"},
      {18, 21, "enciphered output of fixed length"},
  };
  std::vector<uint8_t> data(21);
  // 21 bytes 0x30, 0x37, 0x3E and so on; 21 is not a multiple of 16, so the enciphered cases must
  // pad to whole blocks and still return exactly 21 bytes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x30 + 7 * i);
  const uint8_t nonce[16] = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The output is pre-filled with 0xEE so that any write past outLength shows up in the
    // capacity-40 case.
    std::vector<uint8_t> out(c.capacity, 0xEE);
    uint32_t outLength = c.capacity;
    ASSERT_EQ(Call_Mob(*driver_, c.sub, uint32_t(data.size()), data.data(), &outLength, out.data(), nonce), 0);
    ASSERT_EQ(outLength, data.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + outLength), data);
    if (c.capacity > outLength) {
      EXPECT_EQ(out[outLength], 0xEE) << "nothing written past the data";
    }
  }
}

TEST_F(DriverOnSimulator, AnAnswerWithTwoBitsIsRefusedAndChangesNothing) {
  LegacyProfile p = Scanner(6, "VC-2");
  p.cipherOffer = 0x0F;
  Start({p});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  // Makes the scanner answer the negotiation invalidly; the driver must return 10004 and leave
  // negotiated and cipherMode as they were.
  scanners_[0]->Security().Profile().invalidAnswer = true;
  driver_->Config().negotiated = 0;
  const int before = driver_->Config().cipherMode;
  uint8_t mode = 0;
  uint16_t cipher = 0, key = 0;
  EXPECT_EQ(driver_->EncryptionNegoziation(1, 0x06, 1, &mode, &cipher, &key), 10004);
  EXPECT_EQ(driver_->Config().negotiated, 0);
  EXPECT_EQ(driver_->Config().cipherMode, before);
}

TEST_F(DriverOnSimulator, AScannerWithoutInformationIsIdentifiedByParameters) {
  Start({Scanner(6, "VC-OLD")});
  // Opcode 3006 answers status 2, so the sensor size must come from parameters 33 (height 120) and
  // 34 (width 96); the element type falls back to 1.
  scanners_[0]->InjectFault({Fault::kStatus, 3006, -1, 2, 0});
  scanners_[0]->SetParameter(33, 120);
  scanners_[0]->SetParameter(34, 96);
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  EXPECT_EQ(session_->Sensor().height, 120);
  EXPECT_EQ(session_->Sensor().width, 96);
  EXPECT_EQ(session_->Sensor().elementType, 1) << "parameter 7 unknown to the scanner";
  EXPECT_TRUE(Requested(0, 3002));
}

// Two family-2 scanners get ids 900 and 901 and model names with a numeric suffix; after the last
// one, GetNextDevice answers 118.
TEST_F(DriverOnSimulator, TwoScannersOfFamilyTwoAreNumbered) {
  Start({Scanner(2, "D-1"), Scanner(2, "D-2")});
  ASSERT_EQ(driver_->Init(), 0);  // the scanners are probed through the request thread
  int count = 0;
  ASSERT_EQ(driver_->EnumerateAll(&count), 0);
  EXPECT_EQ(count, 2);
  VantyDeviceRecord r{};
  ASSERT_EQ(driver_->GetFirstDevice(&r), 0);
  EXPECT_STREQ(r.modelName, "Veyra-D");
  EXPECT_EQ(Text(r.serial, 16), "D-1");
  ASSERT_EQ(driver_->GetNextDevice(&r), 0);
  EXPECT_STREQ(r.modelName, "Veyra-D+1");
  EXPECT_EQ(Text(r.serial, 16), "D-2");
  EXPECT_EQ(r.deviceId, 901);
  EXPECT_EQ(driver_->GetNextDevice(&r), 118);
}

TEST_F(DriverOnSimulator, ScannerInfoReportsTheSensorOfFamilySixAsSix) {
  // A family-2 profile with a 472 x 560 sensor must be reported as model code 6 with that sensor
  // size.
  LegacyProfile p = Scanner(2, "D-472");
  p.width = 472;
  p.height = 560;
  Start({p});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  VantyScannerInfo info{};
  ASSERT_EQ(driver_->GetScannerInfo(&info), 0);
  EXPECT_EQ(info.modelCode, 6);
  EXPECT_EQ(info.sensorWidth, 472);
  EXPECT_EQ(info.sensorHeight, 560);
}

TEST_F(DriverOnSimulator, SerialPlaceholderOnlyForACommandFamilyFiveDoesNotKnow) {
  Start({Scanner(5, "VA-1")});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  struct Case {
    int status;
    int expected;
  };
  // Each loop injects a one-time status on opcode 1004. Status 2 must give a placeholder serial of
  // 1 bytes and result 0; status 7 is passed back unchanged.
  for (Case c : {Case{2, 0}, Case{7, 7}}) {
    scanners_[0]->InjectFault({Fault::kStatus, 1004, 1, c.status, 0});
    uint8_t serial[16] = {};
    EXPECT_EQ(driver_->SerialNumberRequest(serial), c.expected) << "status " << c.status;
    if (c.expected == 0) {
      EXPECT_EQ(serial[0], 1);
      EXPECT_EQ(serial[15], 1);
    }
  }
}

TEST_F(DriverOnSimulator, StandbyThatFailsLeavesTheLinkOpen) {
  Start({Scanner(6, "VC-3")});
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  // Opcode 3002 fails once with status 9. Standby returns that 9 and leaves USB open; a full close
  // then still closes it.
  scanners_[0]->InjectFault({Fault::kStatus, 3002, 1, 9, 0});
  EXPECT_EQ(driver_->CloseStandbyChannel(), 9);
  EXPECT_TRUE(session_->Link().UsbOpen());
  EXPECT_EQ(driver_->CloseChannel(), 0);
  EXPECT_FALSE(session_->Link().UsbOpen());
}

TEST_F(DriverOnSimulator, HostConfigSelectsPortDriverAndTimeOut) {
  Start({});
  // Port 15 with 500 ms gives driver number 1 and keeps the timeout. Port 300 gives driver number
  // 2 and a timeout raised to 1000 ms, which is what GetHostConfigData reports.
  ASSERT_EQ(driver_->HostConfig(15, 500), 0);
  EXPECT_EQ(driver_->Config().portCode, 15);
  EXPECT_EQ(driver_->Config().driverNumber, 1);
  EXPECT_EQ(driver_->Config().timeoutMs, 500);
  EXPECT_TRUE(fs::exists(DataPath("015_VANTY_BLOB")));
  ASSERT_EQ(driver_->HostConfig(300, 500), 0);
  EXPECT_EQ(driver_->Config().driverNumber, 2);
  EXPECT_EQ(driver_->Config().timeoutMs, 1000);
  VantyHostConfig hc{};
  ASSERT_EQ(driver_->GetHostConfigData(&hc), 0);
  EXPECT_EQ(hc.portCode, 300);
  EXPECT_EQ(hc.timeoutMs, 1000);
}

TEST_F(DriverOnSimulator, ActiveScannerOutsideTheListIsRefused) {
  Start({Scanner(6, "VC-4")});
  ASSERT_EQ(driver_->Init(), 0);
  // With scanner 900 the only one listed, ids above, between and below it are refused with 118,
  // and the refusal must not change the port code.
  for (int id : {1000, 920, 899}) {
    EXPECT_EQ(driver_->SetActiveScanner(id), 118) << id;
    EXPECT_EQ(driver_->Config().portCode, 0) << "selection untouched";
  }
  EXPECT_EQ(driver_->SetActiveScanner(900), 0);
}

// Records the driver cannot read are the owner's to mend: the session
// starts with their status and the files stay as they were.
TEST_F(DriverOnSimulator, UnreadableRecordsAreNotReplaced) {
  // A record encoded under a different key is well formed but cannot be decoded with the driver's
  // key. Its truncated and extended copies instead fail the size check with 10001.
  RecordStore other;
  other.SetKey({'o', 't', 'h', 'e', 'r'});
  DeviceConfig config;
  config.secretSet = 1;
  other.Encode(config);
  const std::string otherKey(other.Working().begin(), other.Working().end());
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  const Case cases[] = {
      {"another key", otherKey, 10002},
      {"cut short", otherKey.substr(0, 100), 10001},
      {"too long", otherKey + "x", 10001},
  };
  Start({Scanner(6, "VC-6")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh driver for each case reads the planted file anew. Both Init and HostConfigEx must
    // report the record's status, and the file bytes must stay as written.
    Restart();
    fs::create_directories(folder_.Path() + "/data");
    std::ofstream(DataPath("900_VANTY_BLOB"), std::ios::binary) << c.bytes;
    EXPECT_EQ(driver_->Init(), c.expected);
    EXPECT_EQ(driver_->HostConfigEx(0, 2000, 5), c.expected);
    std::ifstream in(DataPath("900_VANTY_BLOB"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
  }
}

TEST_F(DriverOnSimulator, ExportsAnswerWithoutASession) {
  Start({Scanner(6, "VC-5")});
  uint8_t serial[16];
  // Without Init every call answers 10005, yet GetLastErrorString still answers 0 and gives the
  // text "0 -  - 0".
  EXPECT_EQ(driver_->OpenChannel(), 10005);
  EXPECT_EQ(driver_->SerialNumberRequest(serial), 10005);
  EXPECT_EQ(driver_->SharedSecret(serial), 10005);
  EXPECT_EQ(driver_->CloseChannel(), 10005);
  char text[kLastErrorTextSize];
  EXPECT_EQ(driver_->GetLastErrorString(text), 0);
  EXPECT_STREQ(text, "0 -  - 0");
}

}  // namespace
}  // namespace tg::legacy
