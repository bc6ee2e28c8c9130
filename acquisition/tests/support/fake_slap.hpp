// A slap scanner whose every frame has one presence value, with a user
// memory that can be made unreadable.
#pragma once

#include <cstring>

#include "tg/acquisition/seams.hpp"

namespace tg::acquisition::testing {

struct FakeSlap final : SlapScanner {
  bool loaded = false;
  int value = 200;
  int starts = 0, stops = 0;
  bool memoryFails = false;
  uint8_t memory[16] = {'S', 'L', 'A', 'P', '-', '0', '0', '4', '2', 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6};

  int LoadLibraries() override {
    loaded = true;
    return 0;
  }
  void UnloadLibraries() override { loaded = false; }
  bool LibrariesLoaded() const override { return loaded; }
  int Start(int, bool, int) override { return (++starts, 0); }
  int SetPreviewWindow() override { return 0; }
  int SetFullWindow() override { return 0; }
  int CaptureFrame(analysis::FingerWorkContext& context, int& presence) override {
    context.width = 800;
    context.height = 750;
    presence = value;
    return 0;
  }
  bool RollComplete() override { return false; }
  int Stop() override { return (++stops, 0); }
  int ReadUserMemory(uint8_t out[16]) override {
    if (memoryFails) return -1;
    std::memcpy(out, memory, 16);
    return 0;
  }
};

}  // namespace tg::acquisition::testing
