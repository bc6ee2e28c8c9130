// A GrabCallback for the tests: records every call and answers from a
// script; an optional hook runs inside the callback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tg::acquisition::testing {

struct CallbackCall {
  int presence, quality;
  uint8_t* image;
  uint16_t width, height;
};

struct CallbackScript {
  std::vector<CallbackCall> calls;
  int answerFrom = -1;  // from this call index on (0-based) ...
  int answer = 0;       // ... the callback answers this
  std::function<void(int callIndex)> hook;
};

// The script the callback below uses; reset at every use.
CallbackScript& Callback_Script();
CallbackScript& Callback_Reset();

int Callback_Scripted(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height);

}  // namespace tg::acquisition::testing
