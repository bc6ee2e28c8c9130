// A recording stand-in for the acquisition library behind the SDK's port:
// every call is logged ("init", "grab(4,20)", "config(-1,2,2,2)", ...),
// answers a scripted status, and a grab writes a scripted image into the
// context it is handed, calling the grab's callback first.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qorviscan.h"
#include "tg/common/grey_image.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"

namespace tg::sdk::test {

struct FakeAcquisition {
  std::vector<std::string> calls;
  // The status a call answers, by the name it is logged under ("grab",
  // "callbackGrab", "simpleGrab", "init", "release", ...); 0 otherwise.
  std::map<std::string, int> statuses;
  // Runs inside every grab, before the image is written (with the callback
  // first when the grab has one).
  std::function<void()> duringGrab;
  // Runs at every call, with the name it is logged under.
  std::function<void(const std::string&)> hook;
  GreyImage grabImage{40, 30, 0};  // written into the context on success
  float grabQuality = 0.75f;
  QorviscanDeviceInfo device{};  // the scanner every list call names
  uint8_t presence = 42;
  uint8_t randomByte = 0x3C;  // every byte a random call delivers
  // What the grabs were handed.
  QorviscanWorkContext* context = nullptr;
  const QorviscanAnalysisParams* params = nullptr;
  std::string appName;
  int language = -1;
  // The last match-on-board command's input, and the reply the next one gets.
  std::vector<uint8_t> mobInput;
  std::vector<uint8_t> mobReply;

  // Installs a fresh fake as the SDK's acquisition port.
  static FakeAcquisition& Install();
  // The log as one text, from index from on.
  std::string Log(size_t from = 0) const;
};

}  // namespace tg::sdk::test
