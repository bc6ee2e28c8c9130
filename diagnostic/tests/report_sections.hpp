// The sections of a whole report on the simulated scanner, in order, for
// the tests that run one (headless, and through the window).
#pragma once

#include <string>
#include <vector>

namespace tg::diagnostic::testing {

// The sections, with the line the LED test leaves in between. A frame
// slower than the program's limit is marked 's' instead of '.', so the
// marks depend on the machine's speed: only the lines are listed.
inline std::vector<std::string> SimReportSections(const std::string& ledLine) {
  return {
      " Test Report - ",
      "\nPlatform: ",
      "\nTessarigon Driver version: ",
      "\nZELK Driver version: ZELK v.",
      "\nSDK version: Qorvi v.",
      "\nUSB Tree parsing: \n",
      "\nTest Vanty version ",
      "\nScanner Connection Ok\n",
      "\nScanner: Palvo\n",
      "\nFL: 12.000\n",
      "\n" + ledLine + "\n",
      "\nTesting live capture: \n",
      "TPS: ",
      "\nTesting live capture: \n",
      "TPS: ",
      "\nTesting transfer: \n",
      "TPS: ",
      "\nScanner status=0\n",
      "\nTest SDK Finger Detection Blind: ",
      "\nTest SDK Finger Detection Half: ",
      "\nTest SDK in acquisition mode Half: ",
      "\nTest SDK Finger Detection Full: ",
      "\nTest SDK in acquisition mode Full: ",
      "\nTest concluded",
  };
}

// The first section not found after the one before it ("missing after
// offset N: section"), or "" when text holds them all in order and ends
// with the last.
inline std::string FirstMissingSection(const std::string& text, const std::vector<std::string>& sections) {
  size_t at = 0;
  for (const std::string& section : sections) {
    const size_t found = text.find(section, at);
    if (found == std::string::npos) return "missing after offset " + std::to_string(at) + ": " + section;
    at = found;
  }
  if (!sections.empty() && at + sections.back().size() != text.size()) return "text after: " + sections.back();
  return "";
}

}  // namespace tg::diagnostic::testing
