// The diagnostic dialog as its controller sees it: the state of its
// controls (kept by the controller, shown by a view), and the view's
// interface: show the state, ask the user, run the status timer. Two views
// exist: the FLTK window and the headless one of support scripts and tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tg::diagnostic {

// Controls of the dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdReportButton = 1000;
inline constexpr int kIdFingerprintButton = 1001;
inline constexpr int kIdModelLabel = 1004;
inline constexpr int kIdStatusGroup = 1005;
inline constexpr int kIdFingerprintText = 1006;
inline constexpr int kIdReportText = 1007;
inline constexpr int kIdModelValue = 1008;
inline constexpr int kIdStatusText = 1009;
inline constexpr int kIdDriverLabel = 1010;
inline constexpr int kIdDriverValue = 1011;
inline constexpr int kIdSdkLabel = 1012;
inline constexpr int kIdSdkValue = 1013;
inline constexpr int kIdProgress = 1014;
inline constexpr int kIdStepText = 1015;
inline constexpr int kIdSystemLabel = 1016;
inline constexpr int kIdSystemValue = 1017;

inline constexpr const char* kDiagCaption = "ZELK Biometric Diagnostic Tool";
inline constexpr const char* kAboutVersion = "version 3.4";

struct DiagControl {
  std::string text;
  bool enabled = true;
  bool visible = true;
};

struct DiagDialogState {
  std::map<int, DiagControl> controls;
  int progress = 0;  // position of the progress bar, 0-100
  const DiagControl& operator[](int id) const { return controls.at(id); }
};

enum class MessageIcon { Information, Warning, Question };
enum class MessageButtons { Ok, OkCancel, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// A save dialog: default extension, file name and the filter text
// ("Description (*.ext)|*.ext|...||").
struct SaveRequest {
  std::string extension;
  std::string fileName;
  std::string filter;
};

struct SaveChoice {
  bool ok = false;
  std::string path;
  int filterIndex = 1;  // 1-based, of the filter's pairs
};

class DiagView {
 public:
  virtual ~DiagView() = default;
  // The state changed: show it.
  virtual void Show(const DiagDialogState& state) = 0;
  virtual MessageAnswer Message(const std::string& text, const std::string& caption, MessageIcon icon,
                                MessageButtons buttons) = 0;
  virtual SaveChoice Save(const SaveRequest& request) = 0;
  // The status timer: the controller's onTimer after ms, again every ms
  // until it is stopped.
  virtual void StartTimer(uint32_t ms) = 0;
  virtual void StopTimer() = 0;
  // Ends the dialog.
  virtual void Close() = 0;
};

}  // namespace tg::diagnostic
