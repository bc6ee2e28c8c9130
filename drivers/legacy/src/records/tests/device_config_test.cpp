/*
 * Tests the byte layout of device records, their read-back rules, both sets of defaults and the
 * record file names. ExpectRecord compares a built record against a table of named fields and
 * demands zero in every other byte, so a field at the wrong offset or a stray byte is reported by
 * name. Hand-made records get a valid sum from WithSum before Record_Read sees them, and the
 * expected sums are worked out in the constants and comments beside each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/device_config.hpp"
#include "records/record_store.hpp"

namespace tg::legacy {
namespace {

struct Field {
  int offset;
  std::vector<uint8_t> bytes;
  const char* name;
};

// Compares a record with a table of fields; every byte not in the table must
// be 0. A failure names the field and the offset.
void ExpectRecord(const RecordImage& r, const std::vector<Field>& fields) {
  // owner records which field claimed each offset so that a mismatch can name it; unclaimed bytes
  // are reported as zero filler.
  std::vector<const char*> owner(kRecordSize, nullptr);
  std::vector<uint8_t> expected(kRecordSize, 0);
  for (const Field& f : fields) {
    for (size_t i = 0; i < f.bytes.size(); ++i) {
      owner[f.offset + i] = f.name;
      expected[f.offset + i] = f.bytes[i];
    }
  }
  for (int i = 0; i < kRecordSize; ++i) {
    // ASSERT stops at the first wrong byte, so each record reports at most one mismatch.
    ASSERT_EQ(int(r[i]), int(expected[i])) << "offset " << i << " (" << (owner[i] ? owner[i] : "zero filler") << ")";
  }
}

// A driver 1 configuration with every flag set and distinct non-zero values, so each field shows
// in the record and the settings start at byte 41.
DeviceConfig Sample() {
  DeviceConfig c;
  c.secretSet = 1;
  c.negotiated = 1;
  c.protection = 2;
  c.cipherMode = 8;
  c.keyDerivation = 2;
  for (int i = 0; i < 16; ++i) c.deviceKey[i] = uint8_t(0xA0 + i);
  c.timeoutMs = 2000;
  c.portCode = 0x0203;
  c.driverNumber = 1;
  c.exposureTarget = 190;
  c.backgroundOn = 1;
  c.contrastLevel = -1;
  c.whiteLevel = 250;
  c.identity.identityValid = 1;
  c.identity.variant = 3;
  c.identity.family = 2;
  c.identity.serialKnown = 1;
  for (int i = 0; i < 16; ++i) c.identity.serial[i] = uint8_t('A' + i);
  c.calibValid = 1;
  c.calib = {11, 22, 33, 44};
  return c;
}

// The byte sum of the fields above, worked out by hand.
constexpr uint32_t kSampleKeySum = 0xA0 * 16 + 120;                           // 2680
// Each 16-byte run sums to 16 times its first byte plus 0 + 1 + … + 15 = 120.
constexpr uint32_t kSampleSerialSum = 'A' * 16 + 120;                         // 1160
// These are the little-endian bytes of each field: port 0x0203 adds 3 + 2, time-out 2000 = 0x07D0
// adds 0xD0 + 0x07, background on with contrast -1 adds 7, and the flag nibbles add 0x11; the
// total is 815.
constexpr uint32_t kSampleOtherSum = 1 + 1 + 2 + 8 + 2 + 3 + 2 + 0xD0 + 0x07  // flags, modes, port, time-out
                                     + 1 + 190 + 7 + 250 + 0x11 + 3 + 2 + 1 + 11 + 22 + 33 + 44;
constexpr uint32_t kSampleSum = kSampleKeySum + kSampleSerialSum + kSampleOtherSum;

TEST(DeviceRecord, LayoutOfAPortCodeRecord) {
  // 2680 + 1160 + 815 = 4655 = 0x122F, stored little-endian as 2F 12 00 00 at byte 124.
  ASSERT_EQ(kSampleSum, 4655u);
  ExpectRecord(Record_Build(Sample()),
               {
                   {0, {1}, "secretSet"},
                   {1, {1}, "negotiated"},
                   {2, {2, 0, 0, 0}, "protection"},
                   {6, {8, 0, 0, 0}, "cipherMode"},
                   {10, {2, 0, 0, 0}, "keyDerivation"},
                   {14, {0x03, 0x02}, "portCode"},
                   {18, {0xD0, 0x07, 0, 0}, "timeoutMs"},
                   {24,
                    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF},
                    "deviceKey"},
                   {40, {1}, "driverNumber"},
                   {41, {190}, "exposureTarget"},
                   {42, {7}, "background on, contrast -1"},
                   {43, {250}, "whiteLevel"},
                   {44, {0x11}, "identity valid / serial known"},
                   {45, {3}, "variant"},
                   {46, {2}, "family"},
                   {47, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}, "serial"},
                   {63, {1}, "calibValid"},
                   {64, {11, 22, 33, 44}, "calib"},
                   {124, {0x2F, 0x12, 0, 0}, "byte sum 4655"},
               });
}

// Defaults of a fresh DeviceConfig show up here too: protection, cipher and derivation 1, time-out
// 1000 = 0x03E8, port code -1 written as FF FF and white level 255.
TEST(DeviceRecord, DriverThreeCarriesItsIdAndMovesTheSettings) {
  DeviceConfig c;
  c.driverNumber = 3;
  c.blobId = 12345;
  c.exposureTarget = 200;
  c.contrastLevel = 2;
  c.calibValid = 0;
  c.calib = {9, 9, 9, 9};      // not written: not valid
  c.identity.serial = {1, 2};  // not written: not known
  // Sum: 1 + 1 + 1 (protection, cipher, derivation) + 0xE8 + 0x03 (time-out
  // 1000) + 0xFF + 0xFF (port -1) + 3 + 0x39 + 0x30 (12345) + 200 + 4 + 255 = 1315.
  ExpectRecord(Record_Build(c), {
                                    {2, {1, 0, 0, 0}, "protection"},
                                    {6, {1, 0, 0, 0}, "cipherMode"},
                                    {10, {1, 0, 0, 0}, "keyDerivation"},
                                    {14, {0xFF, 0xFF}, "portCode -1"},
                                    {18, {0xE8, 0x03, 0, 0}, "timeoutMs"},
                                    {40, {3}, "driverNumber"},
                                    {41, {0x39, 0x30, 0, 0}, "blobId"},
                                    {45, {200}, "exposureTarget"},
                                    {46, {4}, "contrast 2"},
                                    {47, {255}, "whiteLevel"},
                                    {48, {0}, "flags"},
                                    {49, {0}, "variant"},
                                    {124, {0x23, 0x05, 0, 0}, "byte sum 1315"},
                                });
}

TEST(DeviceRecord, ReadsBackWhatItWrites) {
  // Drivers 0, 1, 3 and 5 cover both settings offsets; comparing the rebuilt records checks every
  // byte at once, zero filler included.
  for (int driver : {0, 1, 3, 5}) {
    DeviceConfig written = Sample();
    written.driverNumber = driver;
    // Only driver 3 writes and reads the blob id; for the others it stays out of the record.
    written.blobId = driver == 3 ? 77 : 0;
    DeviceConfig read;
    // read starts with no port code, so Record_Read takes 0x0203 from the record.
    ASSERT_EQ(Record_Read(Record_Build(written), read), 0);
    EXPECT_EQ(Record_Build(read), Record_Build(written)) << "driver " << driver;
    EXPECT_EQ(read.contrastLevel, -1);
    EXPECT_EQ(read.portCode, 0x0203);
    EXPECT_EQ(read.identity.serial, written.identity.serial);
  }
}

// Mirrors the sum Record_Build stores, for records patched by hand: bytes 0 to 123 summed,
// little-endian at 124.
RecordImage WithSum(RecordImage r) {
  uint32_t sum = 0;
  for (int i = 0; i < 124; ++i) sum += r[i];
  for (int i = 0; i < 4; ++i) r[124 + i] = uint8_t(sum >> (8 * i));
  return r;
}

TEST(DeviceRecord, ReadingRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> bytes;  // on a zero record, driver 0
    void (*check)(const DeviceConfig&);
  };
  // Offsets assume driver 0, so the settings start at 41: 42 is the settings byte, 44 the identity
  // flags, 47 the serial and 63 the calibration flag.
  const Case cases[] = {
      {"byte d+1 = 7: background on, contrast -1",
       {{42, 7}},
       [](const DeviceConfig& c) {
         EXPECT_EQ(c.backgroundOn, 1);
         EXPECT_EQ(c.contrastLevel, -1);
       }},
      {"unknown contrast code reads 0",
       {{42, 0x0A}},
       [](const DeviceConfig& c) {
         // 0x0A has bit 0 clear and code 0x0A, which no level uses, so both read 0.
         EXPECT_EQ(c.backgroundOn, 0);
         EXPECT_EQ(c.contrastLevel, 0);
       }},
      {"flags other than 0 or 1 read 0",
       {{0, 2}, {1, 0xFF}, {44, 0x22}, {63, 3}},
       [](const DeviceConfig& c) {
         EXPECT_EQ(c.secretSet, 0);
         EXPECT_EQ(c.negotiated, 0);
         // 0x22 puts 2 in both nibbles; neither nibble is 1, so both identity flags read 0.
         EXPECT_EQ(c.identity.identityValid, 0);
         EXPECT_EQ(c.identity.serialKnown, 0);
         EXPECT_EQ(c.calibValid, 0);
       }},
      {"serial only when known",
       {{44, 0x10}, {47, 'X'}},
       [](const DeviceConfig& c) {
         // 0x10 sets identity valid but not serial known, so the 'X' at 47 is ignored and the
         // serial stays cleared.
         EXPECT_EQ(c.identity.identityValid, 1);
         EXPECT_EQ(c.identity.serial[0], 0);
       }},
      {"white 0 reads 255, variant 0 reads 1",
       {},
       [](const DeviceConfig& c) {
         // An all-zero record checks the substitutions for a stored zero white level and variant.
         EXPECT_EQ(c.whiteLevel, 255);
         EXPECT_EQ(c.identity.variant, 1);
       }},
  };
  for (const Case& c : cases) {
    RecordImage r{};
    for (auto [offset, value] : c.bytes) r[offset] = value;
    DeviceConfig config;
    // Preset to 2 so that the cases prove the read overwrites the contrast level rather than
    // keeping it.
    config.contrastLevel = 2;
    ASSERT_EQ(Record_Read(WithSum(r), config), 0) << c.name;
    // Set after the ASSERT, so it labels only failures of the check; the ASSERT carries the name
    // in its own message.
    SCOPED_TRACE(c.name);
    c.check(config);
  }
}

TEST(DeviceRecord, PortCodeIsTakenOnlyWhenNoneIsSet) {
  DeviceConfig stored;
  stored.portCode = 15;
  // none keeps the default kPortNone, while some already holds 300.
  DeviceConfig none, some;
  some.portCode = 300;
  ASSERT_EQ(Record_Read(Record_Build(stored), none), 0);
  ASSERT_EQ(Record_Read(Record_Build(stored), some), 0);
  EXPECT_EQ(none.portCode, 15);
  EXPECT_EQ(some.portCode, 300);
}

TEST(DeviceRecord, AWrongSumLeavesTheConfigurationAlone) {
  RecordImage r = Record_Build(Sample());
  // Flips one bit inside the device key, which breaks the sum.
  r[30] ^= 1;
  DeviceConfig config;
  config.exposureTarget = 123;
  EXPECT_EQ(Record_Read(r, config), kRecordBadSum);
  EXPECT_EQ(config.exposureTarget, 123);
  // Sample sets secretSet to 1, so 0 here shows that no field was copied.
  EXPECT_EQ(config.secretSet, 0);
}

TEST(DeviceRecord, EntryDefaults) {
  DeviceConfig c = Sample();
  ConfigIdentity id;
  id.identityValid = 1;
  id.variant = 5;
  id.family = 8;
  // Sample's contrast -1 must survive both Config_EntryDefaults and Config_Defaults.
  Config_EntryDefaults(c, 4, id);
  EXPECT_EQ(c.portCode, 4);
  // 5 is the list-slot driver and cipher mode 1 the plain mode that the entry defaults set.
  EXPECT_EQ(c.driverNumber, 5);
  EXPECT_EQ(c.timeoutMs, 2000);
  EXPECT_EQ(c.exposureTarget, 220);
  EXPECT_EQ(c.whiteLevel, 250);
  EXPECT_EQ(c.identity.family, 8);
  EXPECT_EQ(c.secretSet, 0);
  EXPECT_EQ(c.deviceKey, CipherKey{});
  EXPECT_EQ(c.negotiated, 1);
  EXPECT_EQ(c.cipherMode, 1);
  EXPECT_EQ(c.calibValid, 0);
  EXPECT_EQ(c.contrastLevel, -1) << "kept";
  Config_Defaults(c);
  // Config_Defaults returns the entry's port code to -1 and the exposure to the default 190.
  EXPECT_EQ(c.portCode, -1);
  EXPECT_EQ(c.exposureTarget, 190);
  EXPECT_EQ(c.contrastLevel, -1) << "kept";
}

TEST(RecordName, ByDriver) {
  struct Case {
    int code, driver;
    uint32_t blobId;
    int linkedId;
    const char* expected;
  };
  // The first case shows code -1 winning over driver 5; slot 2 without a linked id becomes 900 + 2
  // = 902; a linked id of 903 replaces the slot number.
  const Case cases[] = {
      {-1, 5, 0, -1, "VANTY_BLOB"},    {15, 1, 0, -1, "015_VANTY_BLOB"},
      {0, 0, 0, -1, "000_VANTY_BLOB"}, {0, 3, 12345, -1, "0000012345_VANTY_BLOB"},
      {2, 5, 0, -1, "902_VANTY_BLOB"}, {0, 5, 0, 903, "903_VANTY_BLOB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Config_Name(c.code, c.driver, c.blobId, c.linkedId), c.expected);
  }
}

}  // namespace
}  // namespace tg::legacy
