// The enrolment module's slap tools: one set for the process, shared by the
// exports and the live-frame router one caller at a time, with the buffer the
// router cuts a frame's fingers into. The module's objects (afis_module.hpp)
// own them, make them on first use and tear them down with the rest, once the
// threads that use them have ended; this is what their users need of them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

// A set of tools for one caller at a time, made on first use.
class ModuleTools {
 public:
  // The tools (MakeSlapTools the first time), with lock held on them.
  SlapTools& Get(std::unique_lock<std::mutex>& lock);
  // The router's crop buffer (kFingerSlotBytes), for the holder of Get's
  // lock.
  std::vector<uint8_t>& Crop(const std::unique_lock<std::mutex>& lock);
  // Drops the tools; the next Get makes them anew.
  void Reset();

 private:
  std::mutex lock_;
  std::unique_ptr<SlapTools> tools_;
  std::vector<uint8_t> crop_;
};

// The module's tools, made on first use (MakeSlapTools), with lock held
// on them for as long as the caller keeps it.
SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock);
// The module's crop buffer, for the holder of the tools' lock.
std::vector<uint8_t>& Afis_ModuleCrop(const std::unique_lock<std::mutex>& lock);

// Runs fn(SlapTools&) with the module's tools, one caller at a time.
template <typename Fn>
auto Afis_WithTools(Fn&& fn) {
  std::unique_lock<std::mutex> lock;
  return fn(Afis_ModuleTools(lock));
}

// Drops the module's tools; the next use makes them anew.
void Afis_ResetModuleTools();

// Sets the slap tools of the program (SetSlapToolsMaker), called once when
// the module's objects are first made. Each program chooses its definition in
// CMake: libQORVI_AFIS.so, and the road tests that stand in for it, link
// enrollment_module_tools (the library's own tools, with the NFIQ score of
// the image tools); the other programs link enrollment_program_tools, which
// sets none and leaves the tools to the program. Throws std::bad_alloc when
// memory runs out: the module's objects are then made anew at the next call.
void Afis_InstallSlapTools();

}  // namespace tg::enrollment
