// The wire form of requests, and how replies that break the frame rules or
// links that fail come back to the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "legacy_rig.hpp"
#include "protocol/opcodes.hpp"
#include "vanty.h"

namespace tg::legacy::testing {
namespace {

using sim::legacy::Fault;
using sim::legacy::FaultSpec;
using sim::legacy::LegacyProfile;

// Checks the bytes that requests put on each link, and what the caller gets back when a reply
// breaks the frame rules or a link fails. Header builds the 8-byte frame header that the writes
// are compared against: the 32-bit length, then its bitwise complement, both in the given byte
// order, so length 3 in order 1 is 00 00 00 03 ff ff ff fc. SentWrites and BareTerminal capture
// what the sender writes on the FTDI fake and on a pseudo-terminal. ReplyChecks and the image and
// link-fault tests inject a scanner fault into one reply, then check the returned status, the
// protocol step and detail, and whether the link stays open.
std::vector<uint8_t> Header(uint32_t length, int byteOrder) {
  std::vector<uint8_t> h(8);
  Wire_Put32(h.data(), length, byteOrder);
  Wire_Put32(h.data() + 4, ~length, byteOrder);
  return h;
}

// The writes the sender makes on an FTDI link (the link keeps no write of
// its own), for a request of `payload`.
std::vector<std::vector<uint8_t>> SentWrites(int variant, int byteOrder, const std::vector<uint8_t>& payload) {
  LegacyProfile profile;
  profile.variant = variant;
  profile.byteOrder = byteOrder;
  LegacyRig rig(Transport::kFtdi, profile);
  EXPECT_EQ(rig.Open(), 0);
  Protocol& p = rig.session->Protocol();
  // Writes made during the open are counted first, so they are left out of the result.
  const size_t before = rig.ftdi->Writes().size();
  // The payload goes straight into the request buffer without any opcode helper, so the frame
  // carries exactly these bytes.
  std::copy(payload.begin(), payload.end(), p.Request(payload.size()));
  EXPECT_EQ(p.SendFrame(payload.size()), 0);
  return {rig.ftdi->Writes().begin() + std::ptrdiff_t(before), rig.ftdi->Writes().end()};
}

// Variant 3 sends 130 bytes as chunks of 52, 52 and 26. Each chunk is one write, 12 bytes longer
// than the chunk: 8 header bytes holding the length still to send (130, 78, 26), the chunk itself
// and a 4-byte byte sum. Each is followed by a 2-byte write equal to the first two bytes of the
// 130 header, six writes in all.
TEST(FrameWrites, ChunksOf52WithRemainingLengthHeadersAndSums) {
  std::vector<uint8_t> payload(130);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  for (int byteOrder : {1, 2}) {
    SCOPED_TRACE(byteOrder);
    auto writes = SentWrites(3, byteOrder, payload);
    ASSERT_EQ(writes.size(), 6u);
    const uint32_t remaining[3] = {130, 78, 26};
    const size_t chunk[3] = {52, 52, 26};
    std::vector<uint8_t> first = Header(130, byteOrder);
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const std::vector<uint8_t>& w = writes[2 * i];
      ASSERT_EQ(w.size(), chunk[i] + 12);
      EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 8), Header(remaining[i], byteOrder));
      EXPECT_EQ(std::vector<uint8_t>(w.begin() + 8, w.begin() + 8 + chunk[i]),
                std::vector<uint8_t>(payload.begin() + offset, payload.begin() + offset + chunk[i]));
      EXPECT_EQ(Wire_Get32(w.data() + 8 + chunk[i], byteOrder), Wire_ByteSum(payload.data() + offset, chunk[i]));
      EXPECT_EQ(writes[2 * i + 1], std::vector<uint8_t>(first.begin(), first.begin() + 2));
      offset += chunk[i];
    }
  }
}

// A pseudo-terminal with nobody on the other side: what the sender writes to
// the serial port is read back from its master.
class BareTerminal {
 public:
  // The path stays empty if opening, granting or unlocking the master fails, which the test checks
  // before use.
  BareTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~BareTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& Path() const { return path_; }
  // Collects up to n bytes, waiting up to kTimeoutMs for each batch of input and reading at most
  // 64 bytes at a time, never past n. A time-out, an error or end of file ends it early with fewer
  // bytes.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> bytes;
    pollfd p{master_, POLLIN, 0};
    while (bytes.size() < n && ::poll(&p, 1, LegacyRig::kTimeoutMs) > 0) {
      uint8_t buffer[64];
      const ssize_t got = ::read(master_, buffer, std::min(sizeof buffer, n - bytes.size()));
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// The big-endian serial link sends length 3, its complement, the payload and its 4-byte sum, 0xb8
// + 0x0b + 0x01 = 0xc4. The little-endian USB link puts the same fields, low byte first, into a
// single write.
TEST(FrameWrites, SerialHeaderThenBodyUsbOneWrite) {
  const std::vector<uint8_t> payload = {0xb8, 0x0b, 0x01};
  const std::vector<uint8_t> bigEndian = {0, 0, 0, 3, 0xff, 0xff, 0xff, 0xfc, 0xb8, 0x0b, 0x01, 0, 0, 0, 0xc4};
  {
    // Scoped so the session and terminal close before the USB half runs.
    BareTerminal terminal;
    ASSERT_FALSE(terminal.Path().empty());
    LinkEnvironment env;
    env.serialDevice = [&](int) { return terminal.Path(); };
    Session session(env);
    ASSERT_EQ(session.Link().Open(10, 0, LegacyRig::kTimeoutMs), 0);
    session.SetLink(10, 0, 1, 1);
    Protocol& p = session.Protocol();
    std::copy(payload.begin(), payload.end(), p.Request(payload.size()));
    ASSERT_EQ(p.SendFrame(payload.size()), 0);
    EXPECT_EQ(terminal.Read(bigEndian.size()), bigEndian);
  }
  auto usb = SentWrites(1, 2, payload);
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0], (std::vector<uint8_t>{3, 0, 0, 0, 0xfc, 0xff, 0xff, 0xff, 0xb8, 0x0b, 0x01, 0xc4, 0, 0, 0}));
}

// The scanner's last request payload being the full 132 bytes shows that it joined the three
// chunks, and the answer echoes the 120 data bytes.
TEST(FrameWrites, ChunkedRequestReassembledByTheScanner) {
  LegacyProfile profile;
  profile.variant = 3;
  LegacyRig rig(Transport::kFtdi, profile);
  ASSERT_EQ(rig.Open(), 0);
  std::vector<uint8_t> data(124);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(3 * i);
  Protocol& p = rig.session->Protocol();
  ASSERT_EQ(Proto_SendRs232(p, 0, data.data(), 120), 0);  // 2 + 10 + 120 = 132 bytes: 52, 52, 28
  std::vector<uint8_t> answer(120);
  size_t length = 0;
  ASSERT_EQ(Proto_ReadRs232(p, answer.data(), answer.size(), &length), 0);
  EXPECT_EQ(rig.scanner.RequestPayloads().back().size(), 132u);
  EXPECT_EQ(answer, std::vector<uint8_t>(data.begin(), data.begin() + 120));
  EXPECT_EQ(rig.scanner.BadFrames(), 0);
}

// Replies that break the rules, on the FTDI link (fake clock).
class ReplyChecks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rig.Open(), 0); }
  Protocol& P() { return rig.session->Protocol(); }
  // Runs a whole version exchange, returning the send's error if the send fails and otherwise the
  // read's result.
  int Version() {
    uint16_t a, b;
    int r = Proto_SendVersion(P());
    return r != 0 ? r : Proto_ReadVersion(P(), &a, &b);
  }
  LegacyRig rig{Transport::kFtdi, LegacyProfile{}};
};

// A bad complement fails with a presence error at the complement step and closes the link, so the
// next exchange finds no scanner.
TEST_F(ReplyChecks, ComplementErrorClosesTheLinkAtStep2) {
  rig.scanner.InjectFault({Fault::kBadComplement});
  EXPECT_EQ(Version(), VANTY_ERR_PRESENCE);
  EXPECT_EQ(P().Step(), kStepComplement);
  EXPECT_FALSE(rig.session->Link().UsbOpen());
  EXPECT_EQ(Version(), VANTY_ERR_NO_SCANNER);
}

// The scanner-information reply is read as a negotiate reply: 62 bytes arrive where 8 are
// expected, and the detail records this as (62/8).
TEST_F(ReplyChecks, ReplyLongerThanExpectedIsStep3) {
  uint8_t mode;
  uint16_t cipher, derivation;
  rig.scanner.InjectFault({Fault::kWrongOpcode});  // harmless; the length is what fails
  ASSERT_EQ(Proto_SendScannerInfo(P()), 0);
  EXPECT_EQ(Proto_ReadNegotiate(P(), &mode, &cipher, &derivation), VANTY_ERR_PRESENCE);
  EXPECT_EQ(P().Step(), kStepTooLong);
  EXPECT_EQ(P().Detail(), " (62/8)");
}

// The fault spoils only one reply: the sum error keeps the link open, and the next exchange
// succeeds.
TEST_F(ReplyChecks, BadSumKeepsTheLinkOpen) {
  rig.scanner.InjectFault({Fault::kBadSum});
  EXPECT_EQ(Version(), VANTY_ERR_FRAME_SUM);
  EXPECT_TRUE(rig.session->Link().UsbOpen());
  EXPECT_EQ(Version(), 0);
}

// With both faults on one reply, status 7 comes back rather than the opcode error; the wrong
// opcode alone gives a state error.
TEST_F(ReplyChecks, StatusByteIsCheckedBeforeTheOpcode) {
  rig.scanner.InjectFault({Fault::kStatus, 0, 1, 7});
  rig.scanner.InjectFault({Fault::kWrongOpcode});
  EXPECT_EQ(Version(), 7);
  rig.scanner.InjectFault({Fault::kWrongOpcode});
  EXPECT_EQ(Version(), VANTY_ERR_STATE);
}

// Status 40 is returned, but the information is still copied out, as the family byte shows.
TEST_F(ReplyChecks, ScannerInformationWithStatus40IsTaken) {
  rig.scanner.InjectFault({Fault::kStatus, 0, 1, 40});
  uint8_t info[kScannerInfoSize] = {};
  ASSERT_EQ(Proto_SendScannerInfo(P()), 0);
  EXPECT_EQ(Proto_ReadScannerInfo(P(), info), 40);
  EXPECT_EQ(info[1], rig.scanner.Profile().family);
}

// Clearing the test case is not enough after the short-header case fails an exchange; the scanner
// is reconnected and the link reopened before a version exchange works again.
TEST_F(ReplyChecks, HeaderReadsOfSevenBytesFailUntilTestCaseZero) {
  P().SetTestCase(kTestHeaderReadShort);
  EXPECT_NE(Version(), 0);
  P().SetTestCase(kTestNone);
  rig.scanner.Reconnect();
  ASSERT_EQ(rig.Open(), 0);
  EXPECT_EQ(Version(), 0);
}

// Variant 1 rejects an image reply with a bad sum; variants 2 and 4 accept it, and the image
// arrives intact.
TEST(ImageReplies, BadSumAcceptedFromVariant2Only) {
  struct Case {
    int variant;
    int expected;
  } cases[] = {{1, VANTY_ERR_FRAME_SUM}, {2, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    LegacyProfile profile;
    profile.variant = c.variant;
    profile.width = 32;
    profile.height = 32;
    LegacyRig rig(Transport::kFtdi, profile);
    ASSERT_EQ(rig.Open(), 0);
    rig.scanner.InjectFault({Fault::kBadSum});
    std::vector<uint8_t> image(32 * 32);
    uint8_t nonce[16] = {};
    ASSERT_EQ(Proto_SendTransfer(rig.session->Protocol(), nonce), 0);
    EXPECT_EQ(Proto_ReadImage(rig.session->Protocol(), image.size(), image.data(), nullptr), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(image, rig.scanner.Image(1));
    }
  }
}

// What each link makes of a scanner that stops answering, answers half or
// goes away.
struct LinkFault {
  Transport transport;
  Fault fault;
  int expected;
};

class LinkFaults : public ::testing::TestWithParam<LinkFault> {};

// Pipes open with a 10 ms time-out and the other links with 100 ms. Every fault leaves both the
// USB side and the serial side closed.
TEST_P(LinkFaults, ReadFailureComesBackAsItsStatus) {
  const LinkFault& c = GetParam();
  LegacyRig rig(c.transport, LegacyProfile{});
  // Short time-outs: the silence is waited for in real time on the
  // pseudo-terminal and the sockets.
  ASSERT_EQ(rig.Open(c.transport == Transport::kPipes ? 10 : 100), 0);
  FaultSpec spec{c.fault};
  spec.bytes = 9;
  rig.scanner.InjectFault(spec);
  uint64_t slept = rig.clock.TotalSleptMs();
  uint16_t a, b;
  ASSERT_EQ(Proto_SendVersion(rig.session->Protocol()), 0);
  EXPECT_EQ(Proto_ReadVersion(rig.session->Protocol(), &a, &b), c.expected);
  if (c.transport == Transport::kFtdi && c.expected == VANTY_ERR_NO_DATA) {
    EXPECT_EQ(rig.clock.TotalSleptMs() - slept, 100u);  // one link time-out before 114
  }
  EXPECT_FALSE(rig.session->Link().UsbOpen() || rig.session->Link().SerialOpen());
}

// Silence and a short reply map to NO_DATA and PARTIAL_READ on FTDI, to TRANSFER_THREAD on pipes
// and to TRANSFER on serial. A disconnect gives NO_SCANNER on both FTDI and pipes.
INSTANTIATE_TEST_SUITE_P(Links, LinkFaults,
                         ::testing::Values(LinkFault{Transport::kFtdi, Fault::kSilence, VANTY_ERR_NO_DATA},
                                           LinkFault{Transport::kFtdi, Fault::kShortReply, VANTY_ERR_PARTIAL_READ},
                                           LinkFault{Transport::kFtdi, Fault::kDisconnect, VANTY_ERR_NO_SCANNER},
                                           LinkFault{Transport::kPipes, Fault::kSilence, VANTY_ERR_TRANSFER_THREAD},
                                           LinkFault{Transport::kPipes, Fault::kShortReply, VANTY_ERR_TRANSFER_THREAD},
                                           LinkFault{Transport::kPipes, Fault::kDisconnect, VANTY_ERR_NO_SCANNER},
                                           LinkFault{Transport::kSerial, Fault::kSilence, VANTY_ERR_TRANSFER},
                                           LinkFault{Transport::kSerial, Fault::kShortReply, VANTY_ERR_TRANSFER}));

}  // namespace
}  // namespace tg::legacy::testing
