// The texts of the enrolment dialog in English and Italian, and the line
// that shows a device status to the operator.
#pragma once

#include <string>

namespace tg::enrollment {

constexpr int kTextAcquisitionError = 36;

// The text of id in a LanguageIndex (0 Italian, anything else English); an
// id without a row of its own gives "Unknown error".
const char* UiTextIn(int id, int language);
// The text of id in the language the SDK names now (asked on every call;
// the last answer, English at first, when the SDK does not answer).
const char* GetUIString(int id);
// "<text> (Err.<status>)": the status's own text for -230 to -100, else
// "Acquisition error!".
std::string DeviceErrorText(int status);

}  // namespace tg::enrollment
