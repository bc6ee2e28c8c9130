// The grab dialog of the library built without FLTK: none, so dialog grabs
// cannot start.
#include "tg/acquisition/grab_dialog.hpp"

namespace tg::acquisition {

GrabDialog* Process_GrabDialog(LibraryState&) { return nullptr; }

}  // namespace tg::acquisition
