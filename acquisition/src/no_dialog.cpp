// The grab dialog of the library built without FLTK: none, so dialog grabs
// cannot start.
#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

GrabDialog* Process_GrabDialog(LibraryState&) { return nullptr; }

}  // namespace tg::acquisition
