// Qorvi_AFIS_EnrollmentDlg: the enrolment dialog over the process's image
// store and scanner object, shown modally on the caller's thread.
#include <atomic>

#include "QORVI_AFIS.h"
#include "tg/common/export_boundary.hpp"
#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/dialog/enrollment_dialog.hpp"
#if TG_AFIS_DIALOG_FLTK
#include "tg/enrollment/dialog/dialog_window.hpp"
#include "tg/ui/fltk/display.hpp"
#endif

namespace tg::enrollment::dialog {
namespace {

#if TG_AFIS_DIALOG_FLTK
// The toolkit this library links stays when the library is unloaded: its
// process-wide objects are made when it loads and must not be torn away.
// This runs at load, not at the first export: a library loaded and unloaded
// with no export called would unload the toolkit, and its objects with it.
__attribute__((constructor)) void KeepToolkit() { ui::fltk::KeepToolkitLoaded(); }
#endif

std::atomic<bool> gDialogRuns{false};

// The process's one dialog marked running for as long as this lives, when
// no other dialog runs; however the dialog ends, the mark goes with it.
class DialogRun {
 public:
  DialogRun() : mine_(!gDialogRuns.exchange(true)) {}
  ~DialogRun() {
    if (mine_) gDialogRuns = false;
  }
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;
  bool Mine() const { return mine_; }

 private:
  bool mine_;
};

int RunDialog(int deviceType, int editFlag, void* parent, int x, int y, int flags) {
#if TG_AFIS_DIALOG_FLTK
  if (!ui::fltk::OpenDisplay()) return QORVI_INVALID_PARAMETER;
  static const std::unique_ptr<HandMapPictures> pictures = MakeHandMapPictures();
  const ScannerSelector select = [](int type, int f, AfisImageStore* store, DeviceButtonSink buttons, int* roll) {
    return Afis_SelectScannerObject(type, f, store, std::move(buttons), roll);
  };
  DlgARQ dialog(select, platform::SystemClock::Instance(), *pictures);
  dialog.SetupDialog(deviceType, editFlag, flags, &Afis_Store());
  dialog.SetPlacement(parent, x, y);
  return RunDialogWindow(dialog, *pictures);
#else
  (void)deviceType, (void)editFlag, (void)parent, (void)x, (void)y, (void)flags;
  return QORVI_INVALID_PARAMETER;
#endif
}

}  // namespace
}  // namespace tg::enrollment::dialog

// Nothing thrown inside crosses the boundary: memory that cannot be had for
// the dialog is QORVI_NO_MEMORY.
QORVI_API int Qorvi_AFIS_EnrollmentDlg(int deviceType, int editFlag, void* parent, int x, int y, int flags) {
  using namespace tg::enrollment::dialog;
  return tg::Boundary_Guard([] { return int(QORVI_NO_MEMORY); },
                            [&] {
                              // One dialog at a time in the process.
                              const DialogRun run;
                              if (!run.Mine()) return int(QORVI_INVALID_PARAMETER);
                              return RunDialog(deviceType, editFlag, parent, x, y, flags);
                            });
}
