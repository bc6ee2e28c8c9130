// Runs a save in a child process that is killed (SIGKILL) once its
// replacement file is complete and before it replaces the target: what a
// crash or a power cut at the worst moment leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tg/platform/replacement_file.hpp"

namespace tg::platform::testing {

inline int gKilledSaveSignal = -1;

inline void BlockInsideTheCommit() {
  const char c = 1;
  (void)!write(gKilledSaveSignal, &c, 1);
  for (;;) pause();
}

// Success when the child reached the commit and died of the signal there.
template <typename Save>
::testing::AssertionResult KillInsideTheCommit(Save save) {
  int inside[2];
  if (pipe(inside) != 0) return ::testing::AssertionFailure() << "no pipe";
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "no child";
  if (child == 0) {
    close(inside[0]);
    gKilledSaveSignal = inside[1];
    ReplacementFile::SetCommitHook(BlockInsideTheCommit);
    save();
    _exit(1);  // never reached: the hook blocks
  }
  close(inside[1]);
  char c = 0;
  const bool reached = read(inside[0], &c, 1) == 1;
  close(inside[0]);
  kill(child, SIGKILL);
  int status = 0;
  const bool reaped = waitpid(child, &status, 0) == child;
  if (!reached) return ::testing::AssertionFailure() << "the child did not reach the commit of its save";
  if (!reaped || !WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the child did not die of the signal";
  return ::testing::AssertionSuccess();
}

}  // namespace tg::platform::testing
