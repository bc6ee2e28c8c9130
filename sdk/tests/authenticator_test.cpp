// The authenticator through the SDK's acquisition port: grabs deliver
// impressions of synthetic fingers, so enrolment, verification, search and
// the file run the real extraction, templates and matchers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fake_acquisition.hpp"
#include "killed_save.hpp"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/authenticator/authenticator_calls.hpp"
#include "tg/sdk/authenticator/authenticator_search.hpp"
#include "tg/sdk/authenticator/authenticator_session.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/index/index_calls.hpp"
#include "tg/sdk/templates/single_template_edits.hpp"

namespace tg::sdk::test {
namespace {

using Secret = std::vector<uint8_t>;

// This is the default application id; tests use kApp + 1 and kApp + 7 as other application ids.
constexpr int kApp = 5;

// Returns the string's bytes, without a terminator.
Secret Text(const std::string& s) { return Secret(s.begin(), s.end()); }

// Byte i is seed + 11 i modulo 256. Key(1) starts 1, 12, 23, Key(2) differs from it in every byte,
// and neither holds a zero byte among its 32.
std::vector<uint8_t> Key(uint8_t seed) {
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed + 11 * i);
  return key;
}

// The fixture takes its grabs from a FakeAcquisition installed as the SDK's acquisition port. The
// authenticator database is emptied on both sides of each test.
struct Authenticator : SdkSession {
  FakeAcquisition* fake = nullptr;
  TempFolder folder;

  void SetUp() override {
    SdkSession::SetUp();
    fake = &FakeAcquisition::Install();
    // Every grab reports this quality; a later test sets it to 0 to get the grab rejected.
    fake->grabQuality = 0.75f;
    Authenticator_DeleteAll();
  }
  void TearDown() override {
    Authenticator_DeleteAll();
    Acquisition_SetPort(nullptr);
    SdkSession::TearDown();
  }
  AuthenticatorSession& Session() { return Authenticator_Session(); }
  // The next grab presents this impression.
  void Present(uint64_t finger, uint64_t impression) { fake->grabImage = Impress(finger, impression).image; }
  int Enrol(int user, uint64_t finger, const Secret& secret, const char* name = "Bank", int app = kApp) {
    // Enrolment always grabs impression 0. Verifications pass impressions from 1 on, so probe and
    // template come from different impressions.
    Present(finger, 0);
    return Qorvi_Authenticator_CreateUser(user, app, name, secret.data(), int(secret.size()));
  }
  // A verification with this finger's impression; the secret on success.
  int Verify(int user, uint64_t finger, uint64_t impression, Secret* out = nullptr, int app = kApp) {
    Present(finger, impression);
    uint8_t area[64] = {};
    int length = -1;
    // length starts at -1, and area is read only on QORVI_OK, so a failed call leaves out
    // untouched.
    const int rc = Qorvi_Authenticator_IdentityVerification(user, app, area, int(sizeof area), &length);
    if (rc == QORVI_OK && out) out->assign(area, area + length);
    return rc;
  }
  size_t Users() { return Session().db.entries.size(); }
  size_t Grabs() const {
    size_t n = 0;
    // rfind(..., 0) == 0 is a prefix test, so it counts log entries such as "simpleGrab(7,80,6)".
    for (const std::string& c : fake->calls) n += c.rfind("simpleGrab", 0) == 0;
    return n;
  }
};

TEST_F(Authenticator, TheEnrolledFingerReleasesTheSecretAndAnotherDoesNot) {
  ASSERT_EQ(Enrol(1, 21, Text("pin 1234")), QORVI_OK);
  EXPECT_NE(fake->Log().find("simpleGrab(7,80,6)"), std::string::npos) << fake->Log();
  EXPECT_EQ(fake->appName, "Bank");
  Secret secret;
  ASSERT_EQ(Verify(1, 21, 1, &secret), QORVI_OK);
  EXPECT_EQ(secret, Text("pin 1234"));
  // Enrolment quality 75 makes a grab value of 80, so verifications grab from 81 (90).
  EXPECT_NE(fake->Log().find("simpleGrab(8,90,6)"), std::string::npos) << fake->Log();
  // Finger 33 was never enrolled, so it fails the match. Unknown users and unknown applications
  // are parameter errors, not mismatches.
  EXPECT_EQ(Verify(1, 33, 1), QORVI_TEMPLATE_INVALID);
  EXPECT_EQ(Verify(2, 21, 1), QORVI_INVALID_PARAMETER) << "unknown user";
  EXPECT_EQ(Verify(1, 21, 1, nullptr, kApp + 1), QORVI_INVALID_PARAMETER) << "unknown application";
}

TEST_F(Authenticator, RefusesWhatItCannotKeep) {
  const Secret secret = Text("s");
  ASSERT_EQ(Enrol(1, 21, secret), QORVI_OK);
  const size_t before = Grabs();
  // A second enrolment of user 1 in kApp is refused even with a different finger.
  EXPECT_EQ(Enrol(1, 22, secret), QORVI_INVALID_PARAMETER) << "the pair exists";
  // Any grab made by the refused calls below would see finger 22; Grabs() confirms that none
  // happens.
  Present(22, 0);
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, 9, nullptr, secret.data(), 1), QORVI_INVALID_PARAMETER)
      << "a new application without a name";
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, 9, std::string(200, 'n').c_str(), secret.data(), 1),
            QORVI_INVALID_PARAMETER)
      << "a name the file could not keep";
  // A negative length, a null secret with a positive length and 4001 bytes are all refused on the
  // arguments alone.
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, kApp, nullptr, secret.data(), -1), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, kApp, nullptr, nullptr, 3), QORVI_INVALID_PARAMETER);
  const Secret huge(4001, 7);
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, kApp, nullptr, huge.data(), int(huge.size())), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Grabs(), before) << "refused before grabbing";
  // A secret that fits alone but not beside the templates is refused after the grab.
  const Secret large(3990, 7);
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, kApp, nullptr, large.data(), int(large.size())), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Users(), 1u);
  EXPECT_EQ(Qorvi_Authenticator_CreateUser(2, kApp, nullptr, nullptr, 0), QORVI_OK)
      << "a known application keeps its name; an empty secret needs no bytes";
  EXPECT_EQ(fake->appName, "Bank");
}

TEST_F(Authenticator, SecretOutputsMustHoldTheSecret) {
  ASSERT_EQ(Enrol(1, 21, Text("twelve bytes")), QORVI_OK);
  uint8_t area[12];
  int length = 0;
  Present(21, 1);
  // One presented impression serves all four calls. A short area, a null area or a null length
  // each give QORVI_NO_MEMORY, not a parameter error.
  EXPECT_EQ(Qorvi_Authenticator_IdentityVerification(1, kApp, area, 11, &length), QORVI_NO_MEMORY);
  EXPECT_EQ(Qorvi_Authenticator_IdentityVerification(1, kApp, nullptr, 12, &length), QORVI_NO_MEMORY);
  EXPECT_EQ(Qorvi_Authenticator_IdentityVerification(1, kApp, area, 12, nullptr), QORVI_NO_MEMORY);
  EXPECT_EQ(Qorvi_Authenticator_IdentityVerification(1, kApp, area, 12, &length), QORVI_OK);
  // length reports the secret's full 12 bytes, the same as the area's size.
  EXPECT_EQ(length, 12);
}

TEST_F(Authenticator, TimedOutGrabsAreRepeatedAndCancelsEndTheCall) {
  int timeOuts = 2;
  // The hook runs before each simpleGrab. timeOuts-- > 0 holds for 2 and 1, so there are two
  // timeouts and then a success: three grabs in all.
  fake->hook = [&](const std::string& name) {
    if (name == "simpleGrab") fake->statuses["simpleGrab"] = timeOuts-- > 0 ? QORVISCAN_TIMEOUT : 0;
  };
  ASSERT_EQ(Enrol(1, 21, Text("x")), QORVI_OK);
  EXPECT_EQ(Grabs(), 3u);
  fake->hook = nullptr;
  fake->statuses["simpleGrab"] = QORVISCAN_CANCELLED;
  EXPECT_EQ(Verify(1, 21, 1), QORVI_CANCELLED);
  fake->statuses["simpleGrab"] = 14;
  // Scanner status 14 comes back offset by QORVI_ACQUISITION_BASE.
  EXPECT_EQ(Verify(1, 21, 1), QORVI_ACQUISITION_BASE + 14);
  fake->statuses["simpleGrab"] = 0;
  fake->grabQuality = 0.0f;
  EXPECT_EQ(Verify(1, 21, 1), QORVI_IMAGE_REJECTED) << "a grab without quality is no probe";
}

TEST_F(Authenticator, VerificationsTeachTheTemplateThreeTimes) {
  ASSERT_EQ(Enrol(1, 21, Text("x")), QORVI_OK);
  std::vector<int> counters;
  for (uint64_t impression = 1; impression <= 4; ++impression) {
    ASSERT_EQ(Verify(1, 21, impression), QORVI_OK) << impression;
    // learning is read after each verification. It falls to 20, 10 and 0 over the first three and
    // stays at 0 on the fourth.
    counters.push_back(Session().db.entries[0].learning);
  }
  EXPECT_EQ(counters, (std::vector<int>{20, 10, 0, 0}));
  EXPECT_EQ(Verify(1, 33, 1), QORVI_TEMPLATE_INVALID) << "the learnt template still tells fingers apart";
}

TEST_F(Authenticator, AScoreEqualToTheThresholdIsAccepted) {
  ASSERT_EQ(Enrol(1, 21, Text("x")), QORVI_OK);
  AuthenticatorSession& x = Session();
  x.db.entries[0].learning = 0;  // the stored template stays as it is
  Present(21, 1);
  // A probe grabbed and scored against entry 0 directly gives the score that Verify computes from
  // the same impression against the unchanged template.
  ASSERT_EQ(Authenticator_ProbeGrab(x, QORVISCAN_MODE_VERIFICATION, 20, "Bank"), QORVI_OK);
  int score = 0;
  ASSERT_EQ(Score_Full(x, 0, &score), QORVI_OK);
  ASSERT_GT(score, 0);
  // An acceptance equal to the score passes and one above it fails, so a score passes when it is
  // >= acceptance.
  x.acceptance = score;
  EXPECT_EQ(Verify(1, 21, 1), QORVI_OK);
  x.acceptance = score + 1;
  EXPECT_EQ(Verify(1, 21, 1), QORVI_TEMPLATE_INVALID);
}

TEST_F(Authenticator, ChangingTheSecretNeedsTheFinger) {
  ASSERT_EQ(Enrol(1, 21, Text("old")), QORVI_OK);
  const Secret fresh = Text("new secret");
  Present(33, 1);
  // The wrong finger fails the match before anything is changed, while an unknown user is a
  // parameter error.
  EXPECT_EQ(Qorvi_Authenticator_ChangeSecretCode(1, kApp, fresh.data(), int(fresh.size())), QORVI_TEMPLATE_INVALID);
  EXPECT_EQ(Qorvi_Authenticator_ChangeSecretCode(2, kApp, fresh.data(), int(fresh.size())), QORVI_INVALID_PARAMETER);
  Present(21, 1);
  // 4000 bytes are refused even though the enrolled finger is presented.
  EXPECT_EQ(Qorvi_Authenticator_ChangeSecretCode(1, kApp, fresh.data(), 4000), QORVI_INVALID_PARAMETER);
  ASSERT_EQ(Qorvi_Authenticator_ChangeSecretCode(1, kApp, fresh.data(), int(fresh.size())), QORVI_OK);
  Secret secret;
  // The new secret comes back on a third impression, so it replaced the old one.
  ASSERT_EQ(Verify(1, 21, 2, &secret), QORVI_OK);
  EXPECT_EQ(secret, fresh);
}

TEST_F(Authenticator, DeletingAUserKeepsTheOthersWhole) {
  ASSERT_EQ(Enrol(1, 21, Text("one")), QORVI_OK);
  ASSERT_EQ(Enrol(2, 22, Text("two")), QORVI_OK);
  ASSERT_EQ(Enrol(3, 23, Text("three")), QORVI_OK);
  // Deleting an unknown user gives QORVI_REFERENCE_MISSING, while verifying one gives
  // QORVI_INVALID_PARAMETER.
  EXPECT_EQ(Qorvi_Authenticator_DeleteUser(4, kApp), QORVI_REFERENCE_MISSING);
  ASSERT_EQ(Qorvi_Authenticator_DeleteUser(1, kApp), QORVI_OK);
  EXPECT_EQ(Users(), 2u);
  Secret secret;
  ASSERT_EQ(Verify(3, 23, 1, &secret), QORVI_OK);
  EXPECT_EQ(secret, Text("three"));
  EXPECT_EQ(Verify(1, 21, 1), QORVI_INVALID_PARAMETER);
}

TEST_F(Authenticator, DeletingAllLeavesTheDefaultThresholdAndASaveDue) {
  ASSERT_EQ(Enrol(1, 21, Text("x")), QORVI_OK);
  // Both thresholds are set directly here; SetHigherThreshold(1) then makes acceptance the higher
  // one, 60.
  Session().db.lowerThreshold = 30;
  Session().db.higherThreshold = 60;
  ASSERT_EQ(Qorvi_Authenticator_SetHigherThreshold(1), QORVI_OK);
  EXPECT_EQ(Session().acceptance, 60);
  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);
  // Deleting all users drops acceptance to 44, clears the application names and the lower
  // threshold, and marks the database as needing a save.
  EXPECT_EQ(Session().acceptance, 44);
  int dirty = -1;
  ASSERT_EQ(Qorvi_Authenticator_IsSaveToFileRequired(&dirty), QORVI_OK);
  EXPECT_EQ(dirty, 1);
  EXPECT_EQ(Users(), 0u);
  EXPECT_EQ(Session().db.names.size(), 0u);
  EXPECT_EQ(Session().db.lowerThreshold, 0);
  EXPECT_EQ(Qorvi_Authenticator_IsSaveToFileRequired(nullptr), QORVI_INVALID_PARAMETER);
}

TEST_F(Authenticator, ThresholdsFollowTheHighestImpostorScore) {
  struct Case {
    int a, b, lower, higher;
  };
  // Each case maps a and b to two thresholds. a = 50 gives lower 44 and higher (50 + 75) / 2 = 62.
  // a = 80 would give 77 by that sum, but the case expects 75. With b = 10, a = 30 still gives
  // lower 27 but higher 0, while a = 25 gives 0 and 0.
  for (const Case& c :
       {Case{50, 100, 44, 62}, Case{80, 100, 44, 75}, Case{74, 100, 44, 74}, Case{44, 100, 44, 44},
        Case{30, 100, 27, 44}, Case{30, 10, 27, 0}, Case{25, 11, 25, 44}, Case{25, 10, 0, 0}, Case{0, 0, 0, 0}}) {
    // The outputs start at 99 so each case shows that both values were written.
    uint8_t lower = 99, higher = 99;
    Thresholds_Map(c.a, c.b, lower, higher);
    EXPECT_EQ(lower, c.lower) << "a " << c.a << " b " << c.b;
    EXPECT_EQ(higher, c.higher) << "a " << c.a << " b " << c.b;
  }
}

TEST_F(Authenticator, ASearchFindsTheUserOfTheFinger) {
  ASSERT_EQ(Enrol(1, 21, Text("one")), QORVI_OK);
  ASSERT_EQ(Enrol(2, 22, Text("two")), QORVI_OK);
  ASSERT_EQ(Enrol(3, 23, Text("three")), QORVI_OK);
  ASSERT_EQ(Enrol(4, 22, Text("other app"), "Shop", kApp + 1), QORVI_OK);
  // No user belongs to kApp + 7, so the search is refused.
  EXPECT_EQ(Qorvi_Authenticator_StartSearchSimilar(kApp + 7), QORVI_INVALID_PARAMETER);
  Present(22, 1);
  ASSERT_EQ(Qorvi_Authenticator_StartSearchSimilar(kApp), QORVI_OK);
  EXPECT_NE(fake->Log().find("simpleGrab(8,70,6)"), std::string::npos);
  int score = 0, user = 0, length = 0;
  uint8_t area[16] = {};
  // Finger 22 belongs to user 2 in kApp and to user 4 in kApp + 1. Only user 2 is found, with a
  // score no lower than the default acceptance of 44.
  ASSERT_EQ(Qorvi_Authenticator_GetNextSimilar(&score, &user, area, int(sizeof area), &length), QORVI_OK);
  EXPECT_EQ(user, 2);
  EXPECT_GE(score, 44);
  EXPECT_EQ(Secret(area, area + length), Text("two"));
  EXPECT_EQ(Qorvi_Authenticator_GetNextSimilar(&score, &user, area, int(sizeof area), &length), QORVI_REFERENCE_MISSING)
      << "the same finger of the other application is not searched";
  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);
  // With no users left, starting a search reports the missing reference.
  EXPECT_EQ(Qorvi_Authenticator_StartSearchSimilar(kApp), QORVI_REFERENCE_MISSING);
}

TEST_F(Authenticator, RandomBytesOrZerosWithTheFailure) {
  uint8_t out[16];
  ASSERT_EQ(Qorvi_Authenticator_GetTrueRandom(out), QORVI_OK);
  EXPECT_EQ(out[15], 0x3C);
  fake->statuses["random"] = 18;
  // A failing random source passes its own status back and zeroes all 16 output bytes.
  EXPECT_EQ(Qorvi_Authenticator_GetTrueRandom(out), 18);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(16, 0));
}

// ---- the impostor comparison of many users ----

// The comparisons the impostor pass over n users of one application makes,
// worked out from its rule: every probe against every later user until more
// than 10000 comparisons are made while more than 10000 remain; then probes
// every (n - probe) / 100 users (2 for a step of 1 or less), pruned to
// 20 - min(step, 10) minutiae (18 for a step of 1 or less), against every
// n / 100th later user from the random offset. The pass ends after the
// comparison of stopProbe with stopCandidate when they are given.
struct ExpectedPass {
  // The number of comparisons the rule makes.
  int count = 0;
  // The last probe that was compared.
  int lastProbe = -1;
  // The pruning of the last probe; it stays 20 while probes are compared in full.
  int lastPruning = 20;
};
ExpectedPass ImpostorRule(int n, int offset, int stopProbe = -1, int stopCandidate = -1) {
  ExpectedPass r;
  bool stopped = false;
  for (int p = 0; p < n && !stopped;) {
    const int rest = n - p;
    int probeStep = 1, candidateStep = 1, first = p + 1;
    r.lastPruning = 20;
    // With n = 340, probes 0 to 30 compare in full, making 10044 comparisons. Sampling starts at
    // probe 31, where rest = 309 leaves 309 * 308 / 2 = 47586 pairs. Full comparisons resume once
    // rest is 141 or less, since 141 * 140 / 2 = 9870.
    if (r.count > 10000 && rest * (rest - 1) / 2 > 10000) {
      // At probe 31, probeStep is 309 / 100 = 3 and pruning is 17. candidateStep is 340 / 100 = 3,
      // and first is 32 + 244 % 3 = 33.
      probeStep = rest / 100;
      r.lastPruning = probeStep <= 1 ? 18 : 20 - std::min(probeStep, 10);
      probeStep = std::max(probeStep, 2);
      candidateStep = n / 100;
      first = p + 1 + offset % candidateStep;
    }
    r.lastProbe = p;
    for (int q = first; q < n && !stopped; q += candidateStep) {
      ++r.count;
      // stopped is set after the count is bumped, so the stopping pair is itself counted.
      stopped = p == stopProbe && q == stopCandidate;
    }
    // p moves on by probeStep after every probe; the step is 1 in the full parts.
    p += probeStep;
  }
  return r;
}

// Users made straight from records of random minutiae (no finger drawn, no
// grab), enough of them for the pass to sample: 340 users make probe steps
// of 3 (pruning to 17) and candidate steps of 3, and random bytes of 0x3D an
// offset of 244, one candidate on.
struct ManyUsers : Authenticator {
  static constexpr int kUsers = 340;
  static constexpr int kOffset = 4 * 0x3D;

  void SetUp() override {
    Authenticator::SetUp();
    fake->randomByte = 0x3D;
  }
  // Users 1 .. kUsers of kApp in table positions 0 .. kUsers - 1, each with
  // minutiae of its own but where twins gives two positions the same.
  void Build(const std::vector<std::pair<int, int>>& twins = {}) {
    std::vector<uint32_t> seeds(kUsers);
    for (int i = 0; i < kUsers; ++i) seeds[size_t(i)] = 1000 + uint32_t(i);
    // A twin copies a's seed into b, so both users get identical minutiae from the same mt19937
    // sequence.
    for (const auto& [a, b] : twins) seeds[size_t(b)] = seeds[size_t(a)];
    for (int i = 0; i < kUsers; ++i) Add(i + 1, seeds[size_t(i)]);
  }
  void Add(int userId, uint32_t seed) {
    // A seeded mt19937 gives the same 40 minutiae for a seed on every run, with x in 20..379 and y
    // in 20..539 of the 400 x 560 record.
    std::mt19937 random(seed);
    RecordView view;
    for (int i = 0; i < 40; ++i) {
      view.minutiae.push_back(
          {1 + int(random() % 2), 20 + int(random() % 360), 20 + int(random() % 520), int(random() % 256), 60});
    }
    AuthenticatorSession& x = Session();
    // The record becomes the current single template. The full form is saved before pruning to 20,
    // and the compact form is built after pruning, so the order of these steps decides what each
    // slot field holds.
    ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {view})), QORVI_OK);
    authenticator::UserSlot slot;
    slot.full = SaveSingle(QORVI_FORMAT_RECORD, 1);
    ASSERT_EQ(SingleTemplate_Prune(20), QORVI_OK);
    slot.pruned = SaveSingle(QORVI_FORMAT_RECORD, 0);
    ASSERT_EQ(Authenticator_CompactFromCurrent(Sdk_State(), slot.compact), QORVI_OK);
    // The entry points at the slot pushed next, because its index is read as the size before
    // push_back.
    x.db.entries.push_back(
        authenticator::UserEntry{.userId = userId, .appId = kApp, .slot = uint32_t(x.db.slots.size())});
    x.db.slots.push_back(std::move(slot));
  }
  int ProbeMinutiae() {
    // The session's probe holds the last probe the pass pruned; loading it gives that probe's
    // minutiae count.
    EXPECT_EQ(LoadSingle(Session().probe.pruned), QORVI_OK);
    int n = 0;
    SingleTemplate_GetNumMinutiae(&n);
    return n;
  }
};

TEST_F(ManyUsers, PastTenThousandComparisonsThePassSamples) {
  Build();
  int highest = 0, count = 0;
  Authenticator_ImpostorPass(Session(), kApp, highest, count);
  const ExpectedPass expected = ImpostorRule(kUsers, kOffset);
  EXPECT_EQ(count, expected.count) << "all pairs: " << kUsers * (kUsers - 1) / 2;
  ASSERT_LT(highest, 75) << "no two users share a finger";

  // The thresholds from that highest score (more than 10 comparisons).
  const int lower = highest > 43 ? 44 : highest >= 26 ? (highest + 25) / 2 : 25;
  const int higher = highest >= 45 ? (highest + 75) / 2 : 44;
  ASSERT_EQ(Qorvi_Authenticator_SetHigherThreshold(1), QORVI_OK);
  EXPECT_EQ(Session().db.lowerThreshold, lower) << "highest " << highest;
  EXPECT_EQ(Session().db.higherThreshold, higher) << "highest " << highest;
  EXPECT_EQ(Session().acceptance, higher);
}

TEST_F(ManyUsers, SampledPairsAreTheOnlyOnesCompared) {
  // The pass samples from probe 31 on: probes 31, 34, 37, 40 (steps of 3),
  // then 43, 45, ..., 141 (steps of 2, the last ones from steps of 1), each
  // against the users 2, 5, 8, ... after it. Users sharing minutiae end the
  // pass when compared: a twin a skipped candidate or probe would end it
  // early and make fewer comparisons.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> twins;
    int stopProbe, stopCandidate, pruning;
  };
  for (const Case& c : {
           Case{"probe step 3", {{31, 32}, {33, 339}, {34, 36}}, 34, 36, 17},
           Case{"probe step 1 made 2", {{140, 339}, {141, 143}}, 141, 143, 18},
       }) {
    SCOPED_TRACE(c.what);
    // The database is emptied so that each case builds its 340 users afresh.
    Authenticator_DeleteAll();
    Build(c.twins);
    int highest = 0, count = 0;
    Authenticator_ImpostorPass(Session(), kApp, highest, count);
    const ExpectedPass expected = ImpostorRule(kUsers, kOffset, c.stopProbe, c.stopCandidate);
    ASSERT_EQ(expected.lastProbe, c.stopProbe);
    ASSERT_EQ(expected.lastPruning, c.pruning);
    EXPECT_EQ(count, expected.count);
    // Identical templates score 75 or more, and such a score maps to thresholds of 44 and 75.
    EXPECT_GE(highest, 75);
    EXPECT_EQ(ProbeMinutiae(), c.pruning) << "the sampled probe is pruned";

    ASSERT_EQ(Qorvi_Authenticator_SetHigherThreshold(1), QORVI_OK);
    EXPECT_EQ(Session().db.lowerThreshold, 44);
    EXPECT_EQ(Session().db.higherThreshold, 75);
  }
}

// ---- the file ----

struct AuthenticatorFile : Authenticator {
  std::string path;
  void SetUp() override {
    Authenticator::SetUp();
    // Each test writes users.adb in its own temporary folder.
    path = folder.Path("users.adb");
  }
  void EnrolTwo() {
    ASSERT_EQ(Enrol(1, 21, Text("one")), QORVI_OK);
    ASSERT_EQ(Enrol(2, 22, Text("two")), QORVI_OK);
  }
};

TEST_F(AuthenticatorFile, AReloadedDatabaseVerifiesAsBefore) {
  EnrolTwo();
  ASSERT_EQ(Qorvi_Authenticator_SetHigherThreshold(1), QORVI_OK);
  const int acceptance = Session().acceptance;
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()), QORVI_OK);
  EXPECT_EQ(Session().acceptance, acceptance) << "saving keeps the caller's threshold";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The saved file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int dirty = -1;
  Qorvi_Authenticator_IsSaveToFileRequired(&dirty);
  // A successful save clears the save-required flag.
  EXPECT_EQ(dirty, 0);

  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);
  int count = 0;
  ASSERT_EQ(Qorvi_Authenticator_LoadFromFile(Key(1).data(), path.c_str(), &count), QORVI_OK);
  EXPECT_EQ(count, 2);
  Secret secret;
  ASSERT_EQ(Verify(2, 22, 3, &secret), QORVI_OK);
  EXPECT_EQ(secret, Text("two"));
  // User 1 enrolled finger 21, so finger 22 fails against the reloaded template too.
  EXPECT_EQ(Verify(1, 22, 3), QORVI_TEMPLATE_INVALID);
}

TEST_F(AuthenticatorFile, AFailedLoadLeavesTheDatabaseInMemory) {
  EnrolTwo();
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()), QORVI_OK);
  ASSERT_EQ(Enrol(3, 23, Text("three, not saved")), QORVI_OK);
  int count = -1;
  // Key(2) differs from Key(1) in every byte; a wrong key reads as an invalid record, and a
  // missing file as unreadable.
  EXPECT_EQ(Qorvi_Authenticator_LoadFromFile(Key(2).data(), path.c_str(), &count), QORVI_INVALID_RECORD);
  EXPECT_EQ(Qorvi_Authenticator_LoadFromFile(Key(1).data(), folder.Path("none").c_str(), &count),
            QORVI_FILE_UNREADABLE);
  const std::vector<uint8_t> whole = ReadFile(path);
  // The trailer holds one name record ("Bank": 1 + 16 bytes); a file cut
  // just before it is whole but for the name.
  const size_t withoutName = whole.size() - 17;
  // n steps by 1 through the first and the last 64 bytes of the file and by 7 in between. Each
  // prefix is written back as the whole file and must fail to load.
  for (size_t n = 0; n < whole.size(); n += (n < 64 || n + 64 > whole.size()) ? 1 : 7) {
    if (n == withoutName) continue;
    WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
    ASSERT_EQ(Qorvi_Authenticator_LoadFromFile(Key(1).data(), path.c_str(), &count), QORVI_INVALID_RECORD)
        << n << " of " << whole.size() << " bytes";
  }
  // count is written only on success, so it stays -1 through every failed load.
  EXPECT_EQ(count, -1);
  // The unsaved third user is still present, showing that no failed load replaced the database in
  // memory.
  ASSERT_EQ(Users(), 3u);
  Secret secret;
  ASSERT_EQ(Verify(3, 23, 1, &secret), QORVI_OK);
  EXPECT_EQ(secret, Text("three, not saved"));
}

TEST_F(AuthenticatorFile, WrongKeyAndCutFilesLeaveEverything) {
  EnrolTwo();
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()), QORVI_OK);
  ASSERT_EQ(Enrol(3, 23, Text("three")), QORVI_OK);
  const std::vector<uint8_t> whole = ReadFile(path);
  // The file is cut to its first 100 bytes.
  WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
  EXPECT_EQ(Qorvi_Authenticator_LoadFromFile(Key(1).data(), path.c_str(), nullptr), QORVI_INVALID_RECORD);
  EXPECT_EQ(Users(), 3u);
  int dirty = 0;
  Qorvi_Authenticator_IsSaveToFileRequired(&dirty);
  // After the failed load, the unsaved third user still leaves a save due.
  EXPECT_EQ(dirty, 1);
  Secret secret;
  ASSERT_EQ(Verify(3, 23, 1, &secret), QORVI_OK);
  EXPECT_EQ(secret, Text("three"));
}

TEST_F(AuthenticatorFile, KeysWithAZeroGroupWriteNothing) {
  EnrolTwo();
  std::vector<uint8_t> key = Key(1);
  // Zeroing bytes 8 to 15 makes one 8-byte group of the 32 all zero.
  std::fill(key.begin() + 8, key.begin() + 16, 0);
  EXPECT_EQ(Qorvi_Authenticator_SaveToFile(key.data(), path.c_str()), QORVI_INVALID_PARAMETER);
  // The refused save creates no file.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Qorvi_Authenticator_SaveToFile(nullptr, path.c_str()), QORVI_INVALID_PARAMETER);
  // A path in a folder that does not exist gives QORVI_FILE_UNREADABLE even though it is a write.
  EXPECT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), folder.Path("no/such/folder").c_str()),
            QORVI_FILE_UNREADABLE);
}

TEST_F(AuthenticatorFile, ASaveKilledHalfwayLeavesTheOldFileLoadable) {
  EnrolTwo();
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()), QORVI_OK);
  const std::vector<uint8_t> before = ReadFile(path);
  ASSERT_EQ(Enrol(3, 23, Text("three")), QORVI_OK);

  ASSERT_TRUE(
      platform::testing::KillInsideTheCommit([&] { Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()); }));

  // After the interrupted save, path holds exactly the bytes of the earlier save.
  EXPECT_EQ(ReadFile(path), before);
  const auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(folder.Folder()), std::filesystem::directory_iterator());
  };
  EXPECT_EQ(files(), 2) << "the killed save's copy";
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(Key(1).data(), path.c_str()), QORVI_OK);
  EXPECT_EQ(files(), 1) << "the next save removes it";
  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);
  int count = 0;
  ASSERT_EQ(Qorvi_Authenticator_LoadFromFile(Key(1).data(), path.c_str(), &count), QORVI_OK);
  // A count of 3 shows that the later save held the third user.
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace tg::sdk::test
