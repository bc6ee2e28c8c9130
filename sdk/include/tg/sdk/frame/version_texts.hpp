// The version texts of Qorvi_Version: the SDK's own, the acquisition
// library's with its driver's, and the enrolment dialog library's.
#pragma once

#include <cstddef>
#include <string>

namespace tg::sdk {

// The scanner output holds 14 bytes with the terminating zero.
inline constexpr size_t kScannerTextChars = 13;
inline constexpr const char* kNoScanText = "NoScan";

// The scanner text from the probe results of the acquisition library and of
// its driver (ok false: not readable). A driver of version 4 or later leaves
// the acquisition text as it is; otherwise the acquisition text is cut at
// its first '-' from index 4 on, the driver text to 5 characters when its
// sixth is '.', else to 6, and the two form "%s (%s)". Cut to 13 characters.
std::string VersionTexts_Scanner(bool acquisitionOk, const std::string& acquisition, bool driverOk,
                                 const std::string& driver);

// Qorvi_Version on caller areas (each may be null): sdk and dialogLib of
// kVersionTextBytes, scanner of kScannerTextChars + 1. Memory that runs out
// in any of the probes answers 2 (no memory) with every area empty.
int VersionTexts_Fill(char* sdk, char* scanner, char* dialogLib);

}  // namespace tg::sdk
