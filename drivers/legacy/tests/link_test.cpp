// The link without frames: which transport a port code selects, the FTDI
// bridge's open sequence and adaptive reads on the fake clock, the
// attached-scanner table, and a failed transfer the socket folder tells of.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "allocation_counter.hpp"
#include "legacy_rig.hpp"
#include "link/ftdi_libftdi.hpp"
#include "link/libusb_registry.hpp"
#include "link/link.hpp"
#include "protocol/opcodes.hpp"
#include "vanty.h"

namespace tg::legacy::testing {
namespace {

using sim::legacy::FakeFtdi;
using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;

// Tests the link layer beneath framing. Link::IsUsb, Link::IsSerial and Link_ClassOfPort map a
// port code and driver number to a transport and an interface class, and Link opens, sizes,
// enumerates and resets devices through the LinkEnvironment it is built with. The fixtures fill
// that environment in a lambda that runs while the Link member is constructed, so the fake clock,
// fake FTDI bridge, serial-path hook and fake registry declared above it must already exist. Open
// tests check which codes fail before any device is touched and how bridge set-up retries;
// enumeration tests check row order, per-row data, signatures and the cached count. Two tests run
// the production libftdi and libusb back ends and skip when the machine cannot serve them, and the
// last arms an allocation failure on the simulated scanner's thread behind a socket folder.
TEST(LinkTransport, PortCodeAndDriverSelectTheTransport) {
  // Each row pairs a port code and driver with the expected answers. Port 15 alone is USB with
  // driver 5, serial with driver 1 and neither with driver 2, and driver 5 counts as USB at port
  // 99 but not at 100.
  struct Case {
    uint16_t port;
    int driver;
    bool usb, serial;
  } cases[] = {{0, 0, true, false},   {101, 0, true, false}, {110, 3, true, false},  {205, 0, true, false},
               {310, 0, true, false}, {400, 4, true, false}, {500, 0, false, false}, {15, 5, true, false},
               {15, 1, false, true},  {15, 2, false, false}, {10, -1, false, true},  {19, 0, false, true},
               {20, 0, false, false}, {99, 5, true, false},  {100, 5, false, false}};
  for (const Case& c : cases) {
    // The trace tags any failure with port/driver, since every row shares one test body.
    SCOPED_TRACE(::testing::Message() << c.port << "/" << c.driver);
    EXPECT_EQ(Link::IsUsb(c.port, c.driver), c.usb);
    EXPECT_EQ(Link::IsSerial(c.port, c.driver), c.serial);
  }
}

// Class indexes run from 0 to 13, or -1 for none: 101 to 109 give 1 to 9, 110 and 200 both give
// 10, and 300 gives 11 with driver 0 but 12 with driver 4. Ports 201 and 310 have no class,
// although IsUsb accepts 310.
TEST(LinkTransport, PortCodeClasses) {
  struct Case {
    uint16_t port;
    int driver;
    int classIndex;
  } cases[] = {{0, 0, 0},    {101, 0, 1},  {109, 0, 9},  {110, 0, 10}, {200, 0, 10}, {300, 0, 11},
               {300, 4, 12}, {400, 0, 12}, {500, 0, 13}, {201, 0, -1}, {310, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(Link_ClassOfPort(c.port, c.driver), c.classIndex) << c.port;
}

// Members are built in declaration order, so clock, ftdi and serialNumbers exist before link's
// environment lambda takes their addresses; declaring link above them would hand it pointers to
// unconstructed objects.
struct LinkFixture : ::testing::Test {
  platform::FakeClock clock{5000};
  FakeFtdi ftdi{clock};
  // Each number the link asks serialDevice for, in call order.
  std::vector<int> serialNumbers;
  Link link{[this] {
    LinkEnvironment env;
    env.clock = &clock;
    env.ftdi = &ftdi;
    env.serialDevice = [this](int n) {
      serialNumbers.push_back(n);
      // A path that cannot exist, so every serial open in these tests fails after its number has
      // been recorded.
      return std::string("/nonexistent/tty");
    };
    return env;
  }()};
};

// Port 205 and the empty-table row 15 with driver 5 both give no scanner, and port 500 gives no
// transport. None of the three calls the FTDI fake, even though device A is attached. Only the
// serial code 15/1 goes as far as asking serialDevice, for number 6, and it then fails to open the
// nonexistent path.
TEST_F(LinkFixture, RefusedPortCodesTouchNoDevice) {
  // Device A has no scanner behind it.
  ftdi.AddDevice(nullptr, "A");
  EXPECT_EQ(link.Open(205, 0, 1000), VANTY_ERR_NO_SCANNER);
  EXPECT_EQ(link.Open(500, 0, 1000), VANTY_ERR_NO_TRANSPORT);
  EXPECT_EQ(link.Open(15, 5, 1000), VANTY_ERR_NO_SCANNER);  // row 15 of an empty table
  EXPECT_TRUE(ftdi.Calls().empty());
  EXPECT_EQ(link.Open(15, 1, 1000), VANTY_ERR_CANNOT_OPEN);
  EXPECT_EQ(serialNumbers, std::vector<int>{6});
}

// With no registry in the environment, port 0 goes straight to the FTDI bridge.
TEST_F(LinkFixture, PortZeroWithoutKernelInterfaceOpensTheBridge) {
  LegacyScanner scanner;
  ftdi.AddDevice(&scanner, "A");
  ASSERT_EQ(link.Open(0, 0, 3000), 0);
  EXPECT_TRUE(link.FtdiInUse());
  EXPECT_EQ(ftdi.LastReadTimeoutMs(), 600u);  // the caller's time-out, a fifth each way
  int ms = 0;
  // GetTimeout reports the caller's full 3000 ms, not the 600 ms used for each read.
  ASSERT_EQ(link.GetTimeout(0, 0, &ms), 0);
  EXPECT_EQ(ms, 3000);
}

// Each case builds its own clock, bridge and link, shadowing the fixture's, so failure and handle
// counts start fresh. Stopping the read task may fail 9 times and restarting it 19 times, and the
// open still succeeds. One more failure of either, or a single purge or latency-timer failure,
// ends in no scanner with no handle left open.
TEST_F(LinkFixture, BridgeOpenRetriesTheReadTaskStop) {
  struct Case {
    const char* role;
    int failures;
    bool opens;
  } cases[] = {{"stopInTask", 9, true},      {"stopInTask", 10, false}, {"restartInTask", 19, true},
               {"restartInTask", 20, false}, {"purge", 1, false},       {"setLatencyTimer", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.role << " x" << c.failures);
    platform::FakeClock clock;
    FakeFtdi ftdi(clock);
    LegacyScanner scanner;
    ftdi.AddDevice(&scanner, "A");
    LinkEnvironment env;
    env.clock = &clock;
    env.ftdi = &ftdi;
    Link link(env);
    ftdi.FailNext(c.role, c.failures);
    EXPECT_EQ(link.Open(0, 0, 2000), c.opens ? 0 : VANTY_ERR_NO_SCANNER);
    EXPECT_EQ(ftdi.OpenHandles(), c.opens ? 1 : 0);
  }
}

// Across open, close and reopen the latency timer is set only once, while the read task is stopped
// once per open. The one-time set-up state therefore outlives the close.
TEST_F(LinkFixture, BridgeSetUpRunsOncePerProcess) {
  LegacyScanner scanner;
  ftdi.AddDevice(&scanner, "A");
  ASSERT_EQ(link.Open(0, 0, 2000), 0);
  ASSERT_EQ(link.Close(0, 0), 0);
  ASSERT_EQ(link.Open(0, 0, 2000), 0);
  EXPECT_EQ(std::count(ftdi.Calls().begin(), ftdi.Calls().end(), "setLatencyTimer"), 1);
  EXPECT_EQ(std::count(ftdi.Calls().begin(), ftdi.Calls().end(), "stopInTask"), 2);
}

// Before any open the size cannot be applied. Once the bridge is open, requests are clamped to the
// range 64 to 65536: 0 and 10 become 64, 5000 passes unchanged and 100000 becomes 65536.
TEST_F(LinkFixture, TransferSizeIsClampedForTheBridge) {
  EXPECT_EQ(link.SetTransferSize(1000), VANTY_ERR_CANNOT_OPEN);
  LegacyScanner scanner;
  ftdi.AddDevice(&scanner, "A");
  ASSERT_EQ(link.Open(0, 0, 2000), 0);
  struct Case {
    uint32_t n, in;
  } cases[] = {{0, 64}, {10, 64}, {5000, 5000}, {100000, 65536}};
  for (const Case& c : cases) {
    ASSERT_EQ(link.SetTransferSize(c.n), 0);
    EXPECT_EQ(ftdi.LastInTransferSize(), c.in) << c.n;
  }
}

// In every row the idle limit is a fifth of the time-out (2000 gives 400, 100 gives 20). The total
// limit equals the time-out for 1000 to 1048576 bytes at 2000 ms and gains 500 ms at 1048577 bytes
// and above. Yet 5000 bytes at 1000 ms also gets 1500, so size is not the only input to the total.
TEST(FtdiReadLimits, StartFromSizeAndTimeout) {
  struct Case {
    size_t n;
    uint32_t t, total, idle;
  } cases[] = {{2000000, 2000, 2500, 400}, {1000, 2000, 2000, 400}, {1024, 2000, 2000, 400}, {1048576, 2000, 2000, 400},
               {1048577, 2000, 2500, 400}, {5000, 1000, 1500, 200}, {10, 100, 100, 20}};
  for (const Case& c : cases) {
    FtdiReadLimits l = Link_FtdiStartLimits(c.n, c.t);
    EXPECT_EQ(l.totalMs, c.total) << c.n << " " << c.t;
    EXPECT_EQ(l.idleMs, c.idle) << c.n << " " << c.t;
  }
}

// A 5120-byte image trickling in: fast enough it arrives whole; too slow
// and the read stops at its total limit with part of it.
TEST(FtdiAdaptiveRead, TrickleAgainstTheLimits) {
  // At 8 bytes per ms the 5120 bytes take 640 ms, and at 4 bytes per ms they take 1280 ms, both
  // inside their bounds. At 1 byte per ms they would need 5120 ms, so the read gives up between
  // 2000 and 2016 ms with part of the image.
  struct Case {
    uint32_t bytesPerMs;
    int expected;
    uint64_t maxElapsedMs;
  } cases[] = {{8, 0, 700}, {4, 0, 1300}, {1, VANTY_ERR_PARTIAL_READ, 2000 + 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerMs);
    LegacyProfile profile;
    profile.width = 64;
    profile.height = 80;
    LegacyRig rig(Transport::kFtdi, profile);
    ASSERT_EQ(rig.Open(2000), 0);
    // Set after the open, so only the image read is slowed.
    rig.ftdi->SetTrickle(c.bytesPerMs);
    std::vector<uint8_t> image(64 * 80);
    uint8_t nonce[16] = {};
    Protocol& p = rig.session->Protocol();
    ASSERT_EQ(Proto_SendTransfer(p, nonce), 0);
    uint64_t start = rig.clock.NowMs();
    EXPECT_EQ(Proto_ReadImage(p, image.size(), image.data(), nullptr), c.expected);
    EXPECT_LE(rig.clock.NowMs() - start, c.maxElapsedMs);
    if (c.expected != 0) {
      EXPECT_GE(rig.clock.NowMs() - start, 2000u);
      // A partial read also closes the link.
      EXPECT_FALSE(rig.session->Link().UsbOpen());
    }
  }
}

// Kernel interfaces by class, some of which cannot be opened.
class FakeRegistry final : public DeviceInterfaceRegistry {
 public:
  // Paths per class index. List uses operator[], so an unlisted class yields an empty list and
  // adds an empty entry.
  std::map<int, std::vector<std::string>> classes;
  // Paths whose Open reports kDenied and yields no pipes.
  std::set<std::string> broken;
  bool Available() override { return true; }
  std::vector<std::string> List(int classIndex) override { return classes[classIndex]; }
  std::unique_ptr<PipePair> Open(const std::string& path, IoError* error) override {
    if (broken.count(path)) {
      *error = IoError::kDenied;
      return nullptr;
    }
    return std::make_unique<SilentPipes>();
  }

 private:
  // Pipes that accept every write in full and answer every read with zero bytes and no error, so a
  // path opens without any scanner ever replying.
  struct SilentPipes final : PipePair {
    IoError Read(uint8_t*, size_t, uint32_t, size_t* got) override {
      *got = 0;
      return IoError::kNone;
    }
    IoError Write(const uint8_t*, size_t n, uint32_t, size_t* written) override {
      *written = n;
      return IoError::kNone;
    }
    IoError ResetPipe() override { return IoError::kNone; }
    IoError SetTransferSize(uint32_t) override { return IoError::kNone; }
  };
};

// Same construction-order rule as LinkFixture, with the registry also in place before link is
// built.
struct EnumerationFixture : ::testing::Test {
  platform::FakeClock clock{1000};
  FakeFtdi ftdi{clock};
  FakeRegistry registry;
  LegacyScanner scanner;
  Link link{[this] {
    LinkEnvironment env;
    env.clock = &clock;
    env.ftdi = &ftdi;
    env.registry = &registry;
    return env;
  }()};
};

// Rows come out as the class 13 interface, then the interfaces of classes 0, 5 and 10, then the
// bridge with FTDI index 0. The broken class 5 path is dropped because its open fails, and the
// device described as Some Other Device gets no row. The first enumeration reports changed as 1,
// the slot after the last row has an empty path, and no bridge handle is left open.
TEST_F(EnumerationFixture, RowsInClassOrderThenBridges) {
  registry.classes[0] = {"/k/zero"};
  registry.classes[5] = {"/k/five-broken", "/k/five"};
  registry.classes[10] = {"/k/ten"};
  registry.classes[13] = {"/k/thirteen"};
  registry.broken = {"/k/five-broken"};
  ftdi.AddDevice(&scanner, "FTX1");
  ftdi.AddDevice(nullptr, "OTHER", "Some Other Device");
  int count = 0, changed = 0;
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(changed, 1);
  struct Row {
    const char* path;
    int ftdiIndex, byteOrder, variant, family;
  } rows[] = {{"/k/thirteen", -1, 2, 2, 3},
              {"/k/zero", -1, 1, 1, 0},
              {"/k/five", -1, 1, 1, 0},
              {"/k/ten", -1, 2, 3, 2},
              {"FTX1", 0, 2, 4, 3}};
  for (int slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    const LinkEntry& e = link.Entry(slot);
    EXPECT_STREQ(e.path, rows[slot].path);
    EXPECT_EQ(e.ftdiIndex, rows[slot].ftdiIndex);
    EXPECT_EQ(e.byteOrder, rows[slot].byteOrder);
    EXPECT_EQ(e.variant, rows[slot].variant);
    EXPECT_EQ(e.family, rows[slot].family);
  }
  EXPECT_EQ(link.Entry(5).path[0], 0);
  EXPECT_EQ(ftdi.OpenHandles(), 0);
}

TEST_F(EnumerationFixture, SignatureOfARow) {
  registry.classes[10] = {"ab"};
  int count = 0, changed = 0;
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  // 100 x family 2 + 10 x variant 3 + byte order 2 + 'a' + 'b' + slot 0
  EXPECT_EQ(link.EntrySignature(0), 200 + 30 + 2 + 97 + 98);
  int byteOrder, variant, family;
  uint16_t signature;
  EXPECT_EQ(link.EntryInfo(0, &byteOrder, &variant, &family, &signature), 0);
  EXPECT_EQ(signature, 427);
  // The failed lookup for the empty slot 1 still overwrites the outputs: row 0's 2, 3 and 2 would
  // give 232, not the 210 checked next.
  EXPECT_EQ(link.EntryInfo(1, &byteOrder, &variant, &family, &signature), -1);
  EXPECT_EQ(byteOrder * 100 + variant * 10 + family, 210);
  // Slot 30 lies beyond the table and also returns -1.
  EXPECT_EQ(link.EntryInfo(30, &byteOrder, &variant, &family, &signature), -1);
}

// Eleven paths, /k/10 to /k/20, give ten rows. Slot 9 holding /k/19 shows that the first ten in
// listing order are kept and /k/20 is dropped.
TEST_F(EnumerationFixture, ElevenInterfacesOfAClassGiveTenRows) {
  for (int i = 0; i < 11; ++i) registry.classes[13].push_back("/k/" + std::to_string(10 + i));
  int count = 0, changed = 0;
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 10);
  EXPECT_STREQ(link.Entry(9).path, "/k/19");
}

// The second call comes 86399 × 1000 on the fake clock after the first, one second short of 86400
// seconds. It returns the cached count of 1 with changed 0, although class 1 has gained a path.
// One more second makes it rescan and find both.
TEST_F(EnumerationFixture, RemembersItsCountForADay) {
  registry.classes[0] = {"/k/a"};
  int count = 0, changed = 0;
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  registry.classes[1] = {"/k/b"};
  clock.Advance(86399 * 1000);
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(changed, 0);
  clock.Advance(1000);
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(changed, 1);
}

// The bridge is the only row and opens at slot 0 as variant 4. ResetPort sleeps 1000 ms on the
// fake clock, cycles the port and leaves the bridge in use, while slot 1 still has no scanner.
TEST_F(EnumerationFixture, BridgeResetReopensItsRow) {
  ftdi.AddDevice(&scanner, "FTX1");
  int count = 0, changed = 0, byteOrder, variant, family;
  ASSERT_EQ(link.Enumerate(&count, &changed), 0);
  ASSERT_EQ(link.OpenEntry(0, 2000, &byteOrder, &variant, &family), 0);
  EXPECT_EQ(variant, 4);
  uint64_t slept = clock.TotalSleptMs();
  EXPECT_EQ(link.ResetPort(0), 0);
  EXPECT_EQ(clock.TotalSleptMs() - slept, 1000u);
  EXPECT_TRUE(link.FtdiInUse());
  EXPECT_NE(std::find(ftdi.Calls().begin(), ftdi.Calls().end(), "cyclePort"), ftdi.Calls().end());
  EXPECT_EQ(link.OpenEntry(1, 2000, &byteOrder, &variant, &family), VANTY_ERR_NO_SCANNER);
}

// The production bridge library with no bridge attached (as on this machine).
TEST(LibFtdi, NoBridgeMeansNoScanner) {
  // Ftdi_Open gives null when libftdi1 cannot be set up, and the test then skips.
  std::unique_ptr<FtdiApi> ftdi = Ftdi_Open();
  if (!ftdi) GTEST_SKIP() << "libftdi1 cannot be set up here";
  int devices = -1;
  // The checks below hold only with zero bridges, so a failed count or any attached bridge also
  // skips the test.
  if (ftdi->DeviceCount(&devices) != 0 || devices != 0) GTEST_SKIP() << "USB not reachable or a bridge is attached";
  platform::FakeClock clock;
  LinkEnvironment env;
  env.clock = &clock;
  env.ftdi = ftdi.get();
  Link link(env);
  // With no registry and no bridge attached, port 0 finds no scanner, and enumeration succeeds
  // with zero rows.
  EXPECT_EQ(link.Open(0, 0, 2000), VANTY_ERR_NO_SCANNER);
  int count = -1, changed = -1;
  EXPECT_EQ(link.Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 0);
}

// The production pipes over libusb with no scanner of the class attached.
TEST(LibusbPipes, NoDeviceMeansNoScanner) {
  // One class, 0, with a single id pair; class 5 has no ids and so lists nothing.
  LibusbRegistry registry({{0, {0x1d6b, 0xfffe}}});
  if (!registry.Available()) GTEST_SKIP() << "libusb cannot be set up here";
  EXPECT_TRUE(registry.List(0).empty());
  EXPECT_TRUE(registry.List(5).empty());  // a class without ids
  IoError error = IoError::kNone;
  // A path naming no present device opens to null and reports kGone.
  EXPECT_EQ(registry.Open("usb:250-1", &error), nullptr);
  EXPECT_EQ(error, IoError::kGone);
  platform::FakeClock clock;
  LinkEnvironment env;
  env.clock = &clock;
  env.registry = &registry;
  Link link(env);
  // With only the libusb registry and no bridge library, port 0 finds no scanner.
  EXPECT_EQ(link.Open(0, 0, 2000), VANTY_ERR_NO_SCANNER);
}

// A request that fails inside the scanner behind a socket folder (its first
// allocation fails, on the scanner's own thread: the exchanges here run on
// this one) fails the read of its reply at once, as a failed transfer
// (110) that keeps the link open; the next request is answered.
TEST(SocketFolder, ARequestThatFailsInsideTheScannerIsAFailedTransfer) {
  LegacyRig rig(Transport::kPipes, LegacyProfile{});
  ASSERT_EQ(rig.Open(), 0);
  // The open's pipe reset reaches the scanner first.
  while (rig.pipes->Controls().empty()) std::this_thread::yield();
  Protocol& p = rig.session->Protocol();
  uint16_t first = 0, second = 0;
  // Armed only after the reset has reached the scanner, so the first allocation on the scanner's
  // thread belongs to the version request.
  tg::testing::AllocationFailure_ArmOtherThread();
  ASSERT_EQ(Proto_SendVersion(p), 0);
  EXPECT_EQ(Proto_ReadVersion(p, &first, &second), VANTY_ERR_TRANSFER);
  // Disarm returns true only while the failure is still armed and unused, so false confirms the
  // scanner hit it.
  EXPECT_FALSE(tg::testing::AllocationFailure_Disarm()) << "the scanner allocated nothing";
  // The link stays open, so the next request goes out on it unchanged.
  EXPECT_TRUE(rig.session->Link().UsbOpen());
  ASSERT_EQ(Proto_SendVersion(p), 0);
  EXPECT_EQ(Proto_ReadVersion(p, &first, &second), 0);
  EXPECT_EQ(first, rig.scanner.Profile().version1);
  // The failed request left the scanner with no malformed frame counted.
  EXPECT_EQ(rig.scanner.BadFrames(), 0);
}

}  // namespace
}  // namespace tg::legacy::testing
