// Acquisition control and the image transfers: the stream announcement
// cached per image format and the memo of the last stream request, the
// scanner's proof on single transfers, and announcements a host must not
// trust.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/acquisition_control.hpp"

namespace tg::usb::testing {
namespace {

struct StreamResult {
  int status = -1;
  uint8_t format = 0;
  uint32_t width = 0, height = 0, size = 0;
  std::vector<uint8_t> image;
};

class Acquisition : public CommandTest {
 protected:
  StreamResult Stream(uint32_t capacity = 1000000) {
    StreamResult r;
    r.image.assign(capacity, 0xAB);
    r.status = ZELKUSB_TransferImageStream(link_, capacity, &r.format, &r.width, &r.height, &r.size, r.image.data());
    return r;
  }
  int Single(const uint8_t* challenge, std::vector<uint8_t>& image, uint32_t* size) {
    return ZELKUSB_TransferImageSingle(link_, challenge, static_cast<uint32_t>(image.size()), image.data(), size);
  }
  // Replaces the scanner's acquisition-control answer.
  void AnswerAcquisition(uint32_t flags, uint8_t format, uint32_t width, uint32_t height, uint32_t size,
                         size_t length = kAcquisitionControlSize) {
    Scanner().SetHandler(kCmdAcquisitionControl, [=](const sim::SimRequest&) {
      std::vector<uint8_t> out(length, 0);
      if (length >= kAcquisitionControlSize) {
        PutU32le(out.data(), flags);
        out[21] = format;
        PutU32le(&out[22], width);
        PutU32le(&out[26], height);
        PutU32le(&out[30], size);
      }
      return sim::SimReply{0, out};
    });
  }

  const uint8_t challenge_[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
};

using Types = std::vector<uint16_t>;

TEST_F(Acquisition, StreamWithAnUnchangedFormatAnnouncesOnceThenOnlyReads) {
  ASSERT_EQ(ZELKUSB_SetImageFormat(link_, 2), ZELKUSB_OK);
  const size_t from = Scanner().CommandCount();
  const StreamResult a = Stream(), b = Stream();
  ASSERT_EQ(a.status, ZELKUSB_OK);
  ASSERT_EQ(b.status, ZELKUSB_OK);
  EXPECT_EQ(TypesSince(from), (Types{kCmdAcquisitionControl, kCmdReadImage, kCmdReadImage}));
  for (const StreamResult* r : {&a, &b}) {
    EXPECT_EQ(r->format, 2);
    EXPECT_EQ(r->width, 800u);
    EXPECT_EQ(r->height, 960u);
    EXPECT_EQ(r->size, 800u * 960u);
  }
  EXPECT_TRUE(std::equal(a.image.begin(), a.image.begin() + a.size, Device().Frame(2).pixels.begin()));
}

TEST_F(Acquisition, StreamRequestAfterAStreamRequestIsAnsweredFromTheMemo) {
  ASSERT_EQ(ZELKUSB_CaptureImage(link_), ZELKUSB_OK);  // no current format: every transfer asks
  const size_t from = Scanner().CommandCount();
  const StreamResult a = Stream(), b = Stream();
  ASSERT_EQ(b.status, ZELKUSB_OK);
  EXPECT_EQ(TypesSince(from), (Types{kCmdAcquisitionControl, kCmdReadImage, kCmdReadImage}));
  EXPECT_EQ(b.width, a.width);
  EXPECT_EQ(b.size, a.size);
}

TEST_F(Acquisition, OtherRequestsAndFormatChangesMakeTheNextStreamAnnounceAgain) {
  ASSERT_EQ(ZELKUSB_CaptureImage(link_), ZELKUSB_OK);
  ASSERT_EQ(Stream().status, ZELKUSB_OK);
  uint8_t presence = 0;
  size_t from = Scanner().CommandCount();
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(Stream().status, ZELKUSB_OK);
  EXPECT_EQ(TypesSince(from), (Types{kCmdAcquisitionControl, kCmdAcquisitionControl, kCmdReadImage}));

  ASSERT_EQ(ZELKUSB_SetImageFormat(link_, 4), ZELKUSB_OK);
  from = Scanner().CommandCount();
  const StreamResult quarter = Stream();
  EXPECT_EQ(TypesSince(from), (Types{kCmdAcquisitionControl, kCmdReadImage}));
  EXPECT_EQ(quarter.format, 4);
  EXPECT_EQ(quarter.width, 400u);
}

TEST_F(Acquisition, ANewLinkDoesNotTrustTheStreamAnnouncementOfTheLast) {
  ASSERT_EQ(ZELKUSB_CaptureImage(link_), ZELKUSB_OK);
  ASSERT_EQ(Stream().status, ZELKUSB_OK);
  // The scanner goes out without its standby arriving, and comes back with another window.
  Scanner().FailCommand(kCmdAcquisitionControl, 9);
  EXPECT_EQ(ZELKUSB_CloseDevice(link_), ZELKUSB_OK);
  Device().Edit([](sim::SimDeviceState& s) { s.window = {0, 0, 1200, 1600}; });
  link_ = Open();
  const size_t from = Scanner().CommandCount();
  const StreamResult r = Stream();
  EXPECT_EQ(TypesSince(from), (Types{kCmdAcquisitionControl, kCmdReadImage}));
  EXPECT_EQ(r.width, 600u);
}

TEST_F(Acquisition, SingleTransferSendsTheHostProofAndChecksTheScannersAnswer) {
  std::vector<uint8_t> image(1600 * 1920);
  uint32_t size = 0;
  ASSERT_EQ(Single(challenge_, image, &size), ZELKUSB_OK);
  const auto request = Scanner().CommandLog()[Scanner().CommandLog().size() - 2].payload;
  EXPECT_EQ(GetU32le(request.data()), kAcqFlagSingleTransfer | kAcqFlagProof);
  Challenge c{};
  std::copy(challenge_, challenge_ + 16, c.begin());
  const ProofBlock proof = ComputeChallengeProof(c, sim::kSimTestProofMask);
  EXPECT_TRUE(std::equal(proof.begin(), proof.end(), request.begin() + 5));
  EXPECT_EQ(size, 1600u * 1920u);
  EXPECT_TRUE(image == Device().Frame(1).pixels);
}

struct ProofCase {
  const char* name;
  sim::SimProofAnswer answer;
  bool otherScannerMask;
  int status;
};

TEST_F(Acquisition, ChallengedTransferRefusesAMissingOrWrongProof) {
  const ProofCase cases[] = {
      {"correct", sim::SimProofAnswer::kCorrect, false, ZELKUSB_OK},
      {"left out", sim::SimProofAnswer::kOmitted, false, ZELKUSB_ERR_LAYER2},
      {"one bit wrong", sim::SimProofAnswer::kWrong, false, ZELKUSB_ERR_LAYER2},
      {"another mask", sim::SimProofAnswer::kCorrect, true, ZELKUSB_ERR_LAYER2},
  };
  std::vector<uint8_t> image(1600 * 1920);
  for (const auto& c : cases) {
    Device().SetProofAnswer(c.answer);
    ProofBlock mask = sim::kSimTestProofMask;
    if (c.otherScannerMask) mask[15] ^= 0x80;
    Device().SetProofMask(mask);
    const size_t from = Scanner().CommandCount();
    uint32_t size = 12345;
    EXPECT_EQ(Single(challenge_, image, &size), c.status) << c.name;
    if (c.status != ZELKUSB_OK) {
      EXPECT_EQ(TypesSince(from), Types{kCmdAcquisitionControl}) << c.name << ": no image is read";
      EXPECT_EQ(size, 12345u) << c.name;
    }
  }
}

TEST_F(Acquisition, TransferWithoutChallengeNeedsNoProof) {
  Device().SetProofAnswer(sim::SimProofAnswer::kOmitted);
  std::vector<uint8_t> image(1600 * 1920);
  uint32_t size = 0;
  EXPECT_EQ(Single(nullptr, image, &size), ZELKUSB_OK);
  EXPECT_EQ(GetU32le(Scanner().CommandLog()[Scanner().CommandLog().size() - 2].payload.data()), kAcqFlagSingleTransfer);
}

TEST_F(Acquisition, ChallengeWithoutAConfiguredMaskFailsBeforeSending) {
  for (const std::string& settings : {std::string("# nothing\n"), MaskLine("3CA50F965AC369F01E872DB44BD278"),
                                      MaskLine("3CA50F965AC369F01E872DB44BD278EX")}) {
    settings_.Write(settings);
    std::vector<uint8_t> image(16);
    uint32_t size = 0;
    const size_t from = Scanner().CommandCount();
    EXPECT_EQ(Single(challenge_, image, &size), ZELKUSB_ERR_NOT_READY) << settings;
    EXPECT_EQ(Scanner().CommandCount(), from) << settings;
  }
}

TEST_F(Acquisition, ImageLargerThanTheCallersBufferDeliversItsStart) {
  std::vector<uint8_t> image(1000 + 16, 0xCD);
  uint32_t size = 0;
  ASSERT_EQ(ZELKUSB_TransferImageSingle(link_, challenge_, 1000, image.data(), &size), ZELKUSB_OK);
  EXPECT_EQ(size, 1600u * 1920u);
  const auto frame = Device().Frame(1).pixels;
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1000, frame.begin()));
  EXPECT_EQ(image[1000], 0xCD) << "nothing beyond the capacity";
  EXPECT_EQ(ZELKUSB_TransferImageSingle(link_, challenge_, 0, nullptr, &size), ZELKUSB_OK) << "read and dropped";
}

struct AnnouncementCase {
  const char* name;
  uint32_t flags;
  uint32_t size;
  bool stream;
};

TEST_F(Acquisition, AnnouncementsWithoutUsableSizesAreRefusedBeforeAnyRead) {
  const AnnouncementCase cases[] = {
      {"single without size", kAcqReplyImage, 100, false},
      {"single above one exchange", kAcqReplyImage | kAcqReplySize, kMaxTransferSize + 1, false},
      {"single of 4 GiB", kAcqReplySize, 0xFFFFFFFFu, false},
      {"stream without format", kAcqReplySize, 100, true},
      {"stream above one exchange", kAcqReplyImage | kAcqReplySize, kMaxTransferSize + 1, true},
  };
  for (const auto& c : cases) {
    AnswerAcquisition(c.flags, 2, 10, 10, c.size);
    const size_t from = Scanner().CommandCount();
    if (c.stream) {
      ASSERT_EQ(ZELKUSB_SetImageFormat(link_, 2), ZELKUSB_OK);
      const StreamResult r = Stream(16);
      EXPECT_EQ(r.status, ZELKUSB_ERR_LAYER2) << c.name;
      EXPECT_EQ(r.size, 0u) << c.name;
      EXPECT_EQ(Caches().Stream().format, kNoStreamFormat) << c.name << ": nothing remembered";
    } else {
      std::vector<uint8_t> image(16);
      uint32_t size = 0;
      EXPECT_EQ(Single(nullptr, image, &size), ZELKUSB_ERR_LAYER2) << c.name;
    }
    const auto types = TypesSince(from);
    EXPECT_EQ(std::count(types.begin(), types.end(), kCmdReadImage), 0) << c.name;
  }
}

TEST_F(Acquisition, ShortAcquisitionAnswerIsRefused) {
  uint8_t presence = 77;
  AnswerAcquisition(kAcqReplyPresence, 0, 0, 0, 0, kAcquisitionControlSize - 1);
  EXPECT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(presence, 77);
}

TEST_F(Acquisition, ShortImageIsRefused) {
  Scanner().SetHandler(kCmdReadImage, [](const sim::SimRequest& q) {
    return sim::SimReply{0, std::vector<uint8_t>(q.capacity - 1, 1)};
  });
  std::vector<uint8_t> image(1600 * 1920);
  uint32_t size = 0;
  EXPECT_EQ(Single(challenge_, image, &size), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(Single(challenge_, image = std::vector<uint8_t>(10), &size), ZELKUSB_ERR_LAYER2) << "through the temporary";
}

TEST_F(Acquisition, PresenceFollowsTheFinger) {
  uint8_t presence = 99;
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(presence, 0);
  Device().SetFinger(true);
  Device().SetPresence(150);
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(presence, 150);
  AnswerAcquisition(0, 0, 0, 0, 0);  // a scanner that does not report it
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(presence, 150) << "left as it was";
}

TEST_F(Acquisition, NullOutputsAreRefusedWithoutTraffic) {
  uint8_t format = 0;
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> image(16);
  EXPECT_EQ(ZELKUSB_TransferImageStream(link_, 16, &format, &w, &h, nullptr, image.data()), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_TransferImageSingle(link_, challenge_, 16, image.data(), nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
}

}  // namespace
}  // namespace tg::usb::testing
