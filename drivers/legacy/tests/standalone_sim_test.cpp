// The simulated legacy scanner as a separate program behind a socket folder,
// reached the way a host program reaches it: through the folder alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "legacy_rig.hpp"
#include "legacy_scanner_program.hpp"
#include "protocol/opcodes.hpp"

namespace tg::legacy::testing {
namespace {

// The program started with the given arguments answers a version request
// through its folder.
void ExpectAnswersThroughItsFolder(const std::vector<std::string>& arguments, int classVariant) {
  TempFolder folder;
  sim::legacy::testing::LegacyScannerProgram program;
  std::vector<std::string> all = {"--folder", folder.Path()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // It names its interface once the sockets listen.
  ASSERT_TRUE(program.Start(TG_BINARY_DIR "/bin/legacy_scanner_sim", all)) << program.FirstLine();

  SocketFolderRegistry registry(folder.Path());
  LinkEnvironment env;
  env.registry = &registry;
  Session session(env);
  int count = 0, changed = 0, byteOrder = 0, variant = 0, family = 0;
  EXPECT_EQ(session.Link().Enumerate(&count, &changed), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(session.Link().OpenEntry(0, 2000, &byteOrder, &variant, &family), 0);
  EXPECT_EQ(variant, classVariant);  // the class's link setting
  session.SetLink(0, kDriverListSlot, variant, byteOrder);
  uint16_t first = 0, second = 0;
  EXPECT_EQ(Proto_SendVersion(session.Protocol()), 0);
  EXPECT_EQ(Proto_ReadVersion(session.Protocol(), &first, &second), 0);
  EXPECT_EQ(first, sim::legacy::LegacyProfile{}.version1);

  const int status = program.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StandaloneSimulator, AnswersThroughItsFolder) {
  ExpectAnswersThroughItsFolder({"--class", "10", "--variant", "3", "--byte-order", "2"}, 3);
}

// Given only its class, the program speaks that class's byte order and
// variant, as the host expects of a scanner showing as it. (Its own profile
// defaults suit none of the big-endian classes: the host waited for answers
// to requests the program could not read.)
TEST(StandaloneSimulator, SpeaksTheLinkSettingOfItsClass) {
  struct Case {
    const char* classIndex;
    int variant;
  };
  for (const Case& c : {Case{"0", 1}, Case{"5", 1}, Case{"11", 3}, Case{"13", 2}}) {
    SCOPED_TRACE(c.classIndex);
    ExpectAnswersThroughItsFolder({"--class", c.classIndex}, c.variant);
  }
}

}  // namespace
}  // namespace tg::legacy::testing
