// The slap tools of a program that links the library's code: none set here;
// the program sets its own (SetSlapToolsMaker), else the inert tools serve.
#include "tg/enrollment/module_tools.hpp"

namespace tg::enrollment {

void Afis_InstallSlapTools() {}

}  // namespace tg::enrollment
