// The process-wide state of the VANTY_* interface and its lock.
#include "tg/usb/vanty_state.hpp"

namespace tg::usb {

VantyState& Vanty() {
  static VantyState* state = new VantyState;  // never destroyed: exports may run during exit
  return *state;
}

std::mutex& Vanty_Lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace tg::usb
