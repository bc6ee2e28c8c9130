// Every opcode of the protocol, request and reply, against the simulated
// legacy scanner over each link, in both byte orders and with chunked
// requests (variants 3 and 5 on USB).
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "legacy_rig.hpp"
#include "protocol/opcodes.hpp"
#include "vanty.h"

namespace tg::legacy::testing {
namespace {

using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;

// Runs every request/reply pair of the protocol against one simulated LegacyScanner through a
// LegacyRig, for each link, variant and byte-order combination that LinkCase names. ProfileFor
// gives the scanner a 64 × 80 image and fixed negotiation offers. OpcodeCases builds a named list
// of lambdas once; each lambda drives a Protocol and inspects the scanner, and the single
// parameterised test runs the whole list in order on one open session. State therefore carries
// from case to case: the finger set on by the presence case and parameter 30 set by the image
// cases stay in force for every later case. CaseName turns each LinkCase into the suffix gtest
// shows.
struct LinkCase {
  Transport transport;
  int variant;
  int byteOrder;
};

// For example, {kSerial, 3, 2} gives the transport's name followed by _variant3_little; byte order
// 1 is named big, and every other value little.
std::string CaseName(const ::testing::TestParamInfo<LinkCase>& info) {
  return std::string(TransportName(info.param.transport)) + "_variant" + std::to_string(info.param.variant) +
         (info.param.byteOrder == 1 ? "_big" : "_little");
}

LegacyProfile ProfileFor(const LinkCase& c) {
  LegacyProfile p;
  p.variant = c.variant;
  p.byteOrder = c.byteOrder;
  p.width = 64;
  p.height = 80;
  // Offers the scanner negotiates against. The negotiate case expects each requested value ANDed
  // with its offer: mode 0x0c & 0x06 = 0x04, cipher 0x0180 & 0x0104 = 0x0100, and 0x0003 & 0x0002
  // = 0x0002.
  p.modeOffer = 0x06;
  p.cipherOffer = 0x0104;
  p.keyOffer = 0x0002;
  return p;
}

// Byte i is seed + 7i truncated to 8 bits, so seed 3 gives 3, 10, 17 and so on, and byte 37 wraps
// round to 6.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// One named step. run uses gtest assertions, so a fatal failure inside it returns only from the
// lambda.
struct OpcodeCase {
  const char* name;
  std::function<void(Protocol&, LegacyScanner&)> run;
};

const std::vector<OpcodeCase>& OpcodeCases() {
  // A function-local static, built on first use and shared by every instantiation. The lambdas
  // capture nothing, so all their state lives in the Protocol and scanner they are handed.
  static const std::vector<OpcodeCase> cases = {
      {"1000 negotiate",
       [](Protocol& p, LegacyScanner&) {
         uint8_t mode = 0;
         uint16_t cipher = 0, derivation = 0;
         ASSERT_EQ(Proto_SendNegotiate(p, 0x0c, 0x0180, 0x0003), 0);
         ASSERT_EQ(Proto_ReadNegotiate(p, &mode, &cipher, &derivation), 0);
         EXPECT_EQ(mode, 0x04);
         EXPECT_EQ(cipher, 0x0100);
         EXPECT_EQ(derivation, 0x0002);
       }},
      {"1004 serial",
       [](Protocol& p, LegacyScanner& s) {
         uint8_t serial[16], check[16];
         ASSERT_EQ(Proto_SendSerial(p), 0);
         ASSERT_EQ(Proto_ReadSerial(p, serial, check), 0);
         EXPECT_EQ(std::vector<uint8_t>(serial, serial + 16),
                   std::vector<uint8_t>(s.Profile().serial, s.Profile().serial + 16));
         // The check field, read in the link's byte order, equals the plain sum of the sixteen
         // serial bytes.
         EXPECT_EQ(p.Get32(check), std::accumulate(serial, serial + 16, 0u));
       }},
      {"1006 device key",
       [](Protocol& p, LegacyScanner& s) {
         std::vector<uint8_t> key = Pattern(16, 3);
         ASSERT_EQ(Proto_SendDeviceKey(p, key.data()), 0);
         ASSERT_EQ(Proto_ReadDeviceKey(p), 0);
         EXPECT_EQ(s.DeviceKey(), key);
       }},
      {"2000 capture",
       [](Protocol& p, LegacyScanner&) {
         ASSERT_EQ(Proto_SendCapture(p), 0);
         EXPECT_EQ(Proto_ReadCapture(p), 0);
       }},
      {"2003 capture array",
       [](Protocol& p, LegacyScanner& s) {
         uint32_t size = 0;
         ASSERT_EQ(Proto_SendCaptureArray(p, 1), 0);
         ASSERT_EQ(Proto_ReadCaptureArray(p, &size), 0);
         EXPECT_EQ(size, s.Profile().arraySize);
       }},
      {"2100 presence",
       [](Protocol& p, LegacyScanner& s) {
         // Starts at 9, so a read that wrote nothing cannot pass as 0.
         uint8_t presence = 9;
         ASSERT_EQ(Proto_SendPresence(p), 0);
         ASSERT_EQ(Proto_ReadPresence(p, &presence), 0);
         EXPECT_EQ(presence, 0);
         // The finger stays on for every later case.
         s.SetFingerOn(true);
         ASSERT_EQ(Proto_SendPresence(p), 0);
         ASSERT_EQ(Proto_ReadPresence(p, &presence), 0);
         EXPECT_EQ(presence, 1);
       }},
      {"2200 image transfer",
       [](Protocol& p, LegacyScanner& s) {
         s.SetFingerOn(true);
         std::vector<uint8_t> expected = s.Image(2);
         // Image(2) of the 64 × 80 profile is 32 × 40 bytes. The read buffer takes the padded size
         // that Proto_ImageSize and Proto_Padded give, and only the first 1280 bytes are compared.
         size_t padded = Proto_Padded(Proto_ImageSize(2, 64, 80, 0));
         ASSERT_EQ(expected.size(), 32u * 40u);
         // Parameter 30 is set to the same value passed to Image, as the grab case does with 1.
         s.SetParameter(30, 2);
         std::vector<uint8_t> image(padded);
         uint8_t nonce[16] = {1, 2, 3};
         ASSERT_EQ(Proto_SendTransfer(p, nonce), 0);
         ASSERT_EQ(Proto_ReadImage(p, padded, image.data(), nullptr), 0);
         image.resize(expected.size());
         EXPECT_EQ(image, expected);
       }},
      {"2202 contrast map",
       [](Protocol& p, LegacyScanner& s) {
         s.SetFingerOn(true);
         // For 64 × 80 at 16 the map has 12 cells. The only check on its content is that some cell
         // is above zero.
         size_t size = Proto_ContrastMapSize(64, 80, 16);
         ASSERT_EQ(size, 3u * 4u);
         std::vector<uint8_t> map(size);
         ASSERT_EQ(Proto_SendContrastMap(p, 16), 0);
         ASSERT_EQ(Proto_ReadContrastMap(p, map.data(), size), 0);
         EXPECT_GT(*std::max_element(map.begin(), map.end()), 0);
       }},
      {"2204 grab",
       [](Protocol& p, LegacyScanner& s) {
         s.SetParameter(30, 1);
         std::vector<uint8_t> expected = s.Image(1);
         // The buffer is 8 bytes longer than the image. The read reports 2 bytes more than the
         // image holds, and only the image's own bytes are compared.
         std::vector<uint8_t> image(expected.size() + 8);
         uint8_t nonce[16] = {};
         size_t length = 0;
         ASSERT_EQ(Proto_SendGrab(p, nonce), 0);
         ASSERT_EQ(Proto_ReadGrab(p, expected.size() + 6, expected.size() - 2, image.data(), image.size(), &length), 0);
         EXPECT_EQ(length, expected.size() + 2);
         image.resize(expected.size());
         EXPECT_EQ(image, expected);
       }},
      {"2206 image array",
       [](Protocol& p, LegacyScanner& s) {
         // The expected bytes are the first 100 of the scanner's frame.
         std::vector<uint8_t> frame = s.Frame();
         std::vector<uint8_t> data(100);
         uint8_t extra = 0;
         ASSERT_EQ(Proto_SendImageArray(p, 100), 0);
         ASSERT_EQ(Proto_ReadImageArray(p, data.data(), 100, &extra), 0);
         EXPECT_EQ(extra, 1);
         EXPECT_EQ(data, std::vector<uint8_t>(frame.begin(), frame.begin() + 100));
       }},
      {"3000 version",
       [](Protocol& p, LegacyScanner& s) {
         uint16_t a = 0, b = 0;
         ASSERT_EQ(Proto_SendVersion(p), 0);
         ASSERT_EQ(Proto_ReadVersion(p, &a, &b), 0);
         EXPECT_EQ(a, s.Profile().version1);
         EXPECT_EQ(b, s.Profile().version2);
       }},
      {"3002 parameter",
       [](Protocol& p, LegacyScanner& s) {
         uint16_t value = 0;
         // Mode 2 writes 0x1234 to parameter 25 and mode 1 reads it back. Unknown parameter 99
         // makes the read return status 8.
         ASSERT_EQ(Proto_SendParameter(p, 25, 2, 0x1234), 0);
         ASSERT_EQ(Proto_ReadParameter(p, &value), 0);
         EXPECT_EQ(s.Parameter(25), 0x1234);
         ASSERT_EQ(Proto_SendParameter(p, 25, 1, 0), 0);
         ASSERT_EQ(Proto_ReadParameter(p, &value), 0);
         EXPECT_EQ(value, 0x1234);
         ASSERT_EQ(Proto_SendParameter(p, 99, 1, 0), 0);
         EXPECT_EQ(Proto_ReadParameter(p, &value), 8);  // parameter unknown
       }},
      {"3004 versions and date",
       [](Protocol& p, LegacyScanner& s) {
         PlomtVersion v;
         ASSERT_EQ(Proto_SendPlomtVersion(p), 0);
         ASSERT_EQ(Proto_ReadPlomtVersion(p, &v), 0);
         EXPECT_EQ(v.hardware, s.Profile().hardware);
         EXPECT_EQ(v.boot, s.Profile().bootVersion);
         EXPECT_EQ(v.firmware, s.Profile().firmwareVersion);
         EXPECT_EQ(v.day, s.Profile().day);
         EXPECT_EQ(v.month, s.Profile().month);
         EXPECT_EQ(v.year, s.Profile().year);
       }},
      {"3006 scanner information",
       [](Protocol& p, LegacyScanner& s) {
         uint8_t info[kScannerInfoSize] = {};
         ASSERT_EQ(Proto_SendScannerInfo(p), 0);
         ASSERT_EQ(Proto_ReadScannerInfo(p, info), 0);
         // Variant and family sit in bytes 0 and 1. Height and width are 16-bit values at 17 and
         // 19 in the link's byte order, checked against the profile's 80 and 64.
         EXPECT_EQ(info[0], s.Profile().variant);
         EXPECT_EQ(info[1], s.Profile().family);
         EXPECT_EQ(p.Get16(info + 17), 80);  // height
         EXPECT_EQ(p.Get16(info + 19), 64);  // width
       }},
      {"3100 element register",
       [](Protocol& p, LegacyScanner&) {
         uint8_t first = 0, second = 0;
         // Writes 77 to element 5, then reads it back with 4 as the last argument; the read gives
         // 77 first and 4 second.
         ASSERT_EQ(Proto_SendElement(p, 5, 2, 77, 9), 0);
         ASSERT_EQ(Proto_ReadElement(p, &first, &second), 0);
         ASSERT_EQ(Proto_SendElement(p, 5, 1, 0, 4), 0);
         ASSERT_EQ(Proto_ReadElement(p, &first, &second), 0);
         EXPECT_EQ(first, 77);
         EXPECT_EQ(second, 4);
       }},
      {"3102 element array",
       [](Protocol& p, LegacyScanner&) {
         uint16_t value = 0;
         // A request carrying 0x0234 is answered with 0x1234, so the reply is not a plain echo of
         // the request.
         ASSERT_EQ(Proto_SendElementArray(p, 0x1000, 1, 2, 3, 0x0234), 0);
         ASSERT_EQ(Proto_ReadElementArray(p, &value), 0);
         EXPECT_EQ(value, 0x1234);
       }},
      {"3500 reset",
       [](Protocol& p, LegacyScanner&) {
         // Starts at 1, so a zero proves the reply wrote it.
         uint16_t value = 1;
         ASSERT_EQ(Proto_SendReset(p, 1), 0);
         ASSERT_EQ(Proto_ReadReset(p, &value), 0);
         EXPECT_EQ(value, 0);
       }},
      {"3600 code transfer",
       [](Protocol& p, LegacyScanner& s) {
         std::vector<uint8_t> code = Pattern(100, 11);
         size_t moved = 0;
         // Mode 2 stores 100 bytes in area 12 from offset 0. Mode 1 then reads 60 bytes from
         // offset 40, which must equal bytes 40 to 99 of what was stored.
         ASSERT_EQ(Proto_SendCodeTransfer(p, 2, 12, 0, 100, code.data()), 0);
         ASSERT_EQ(Proto_ReadCodeTransfer(p, 2, 100, nullptr, 0, &moved), 0);
         EXPECT_EQ(s.Memory(12), code);
         std::vector<uint8_t> back(60);
         ASSERT_EQ(Proto_SendCodeTransfer(p, 1, 12, 40, 60, nullptr), 0);
         ASSERT_EQ(Proto_ReadCodeTransfer(p, 1, 60, back.data(), back.size(), &moved), 0);
         EXPECT_EQ(moved, 60u);
         EXPECT_EQ(back, std::vector<uint8_t>(code.begin() + 40, code.end()));
       }},
      {"3602 execute",
       [](Protocol& p, LegacyScanner& s) {
         ASSERT_EQ(Proto_SendExecute(p, 0x8000), 0);
         EXPECT_EQ(Proto_ReadExecute(p), 0);
         // The last request the scanner received holds the 0x8000 address as a 32-bit value two
         // bytes into its payload, read in the scanner's byte order.
         EXPECT_EQ(s.Get32(s.RequestPayloads().back().data() + 2), 0x8000u);
       }},
      {"3604 serial pass-through",
       [](Protocol& p, LegacyScanner&) {
         std::vector<uint8_t> data = Pattern(20, 5), answer(32);
         size_t length = 0;
         ASSERT_EQ(Proto_SendRs232(p, 1, data.data(), 20), 0);
         // The scanner echoes the 20 bytes, and the answer buffer is cut to the reported length.
         ASSERT_EQ(Proto_ReadRs232(p, answer.data(), answer.size(), &length), 0);
         answer.resize(length);
         EXPECT_EQ(answer, data);
       }},
      {"3606 firmware upgrade",
       [](Protocol& p, LegacyScanner& s) {
         std::vector<uint8_t> firmware = Pattern(300, 1);
         ASSERT_EQ(Proto_SendUpgrade(p, 1, firmware.data(), 300), 0);
         ASSERT_EQ(Proto_ReadUpgrade(p), 0);
         EXPECT_EQ(s.Firmware(), firmware);
       }},
      {"3608 3610 3612 configuration store",
       [](Protocol& p, LegacyScanner&) {
         std::vector<uint8_t> store(16);
         size_t length = 0;
         // The same six bytes are expected in both byte orders, with each 16-bit value stored low
         // byte first: 0x0102 becomes 2, 1, followed by 3 and 4, then 0x0506 as 6, 5. After the
         // store reset, a read returns no bytes.
         ASSERT_EQ(Proto_SendSetupData(p, 0x0102, 3, 4, 0x0506), 0);
         ASSERT_EQ(Proto_ReadSetupData(p), 0);
         ASSERT_EQ(Proto_SendConfigStoreRead(p), 0);
         ASSERT_EQ(Proto_ReadConfigStore(p, store.data(), store.size(), &length), 0);
         store.resize(length);
         EXPECT_EQ(store, (std::vector<uint8_t>{2, 1, 3, 4, 6, 5}));
         ASSERT_EQ(Proto_SendConfigStoreReset(p), 0);
         ASSERT_EQ(Proto_ReadConfigStoreReset(p), 0);
         ASSERT_EQ(Proto_SendConfigStoreRead(p), 0);
         ASSERT_EQ(Proto_ReadConfigStore(p, store.data(), 16, &length), 0);
         EXPECT_EQ(length, 0u);
       }},
      {"4000-4006 applications",
       [](Protocol& p, LegacyScanner&) {
         std::vector<uint8_t> data = Pattern(40, 9);
         // Match-on-board sub-command 1 goes plain, without a nonce.
         for (uint16_t op : {opcode::kMob, opcode::kPkcs11, opcode::kPwdBank, opcode::kCardReader}) {
           SCOPED_TRACE(op);
           std::vector<uint8_t> answer(40);
           size_t length = 0;
           // Every other application uses sub-command 3. Each reply is read under its request
           // opcode plus one and must echo the 40 bytes.
           ASSERT_EQ(Proto_SendApplication(p, op, op == opcode::kMob ? 1 : 3, 40, nullptr, data.data(), 40), 0);
           ASSERT_EQ(
               Proto_ReadApplication(p, static_cast<uint16_t>(op + 1), false, answer.data(), 40, &length, nullptr), 0);
           EXPECT_EQ(length, 40u);
           EXPECT_EQ(answer, data);
         }
       }},
  };
  return cases;
}

class OpcodeRoundTrip : public ::testing::TestWithParam<LinkCase> {};

// One rig and session serve the whole list, so the cases run in the order OpcodeCases gives them.
TEST_P(OpcodeRoundTrip, EveryOpcodeAgainstTheSimulatedScanner) {
  LegacyRig rig(GetParam().transport, ProfileFor(GetParam()));
  ASSERT_EQ(rig.Open(), 0);
  for (const OpcodeCase& c : OpcodeCases()) {
    SCOPED_TRACE(c.name);
    c.run(rig.session->Protocol(), rig.scanner);
    // An ASSERT inside a lambda only leaves that lambda; stopping here keeps later cases from
    // running on a session left in the middle of an exchange.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // After every case has run, the scanner must have counted no bad frames.
  EXPECT_EQ(rig.scanner.BadFrames(), 0);
}

// Seven combinations cover both byte orders: serial and FTDI each in variants 1 and 3, FTDI also
// in variant 4, and pipes in variants 2 and 5.
INSTANTIATE_TEST_SUITE_P(Links, OpcodeRoundTrip,
                         ::testing::Values(LinkCase{Transport::kSerial, 1, 1}, LinkCase{Transport::kSerial, 3, 2},
                                           LinkCase{Transport::kFtdi, 1, 1}, LinkCase{Transport::kFtdi, 3, 2},
                                           LinkCase{Transport::kFtdi, 4, 1}, LinkCase{Transport::kPipes, 2, 2},
                                           LinkCase{Transport::kPipes, 5, 1}),
                         CaseName);

}  // namespace
}  // namespace tg::legacy::testing
