#include "tg/ui/fltk/display.hpp"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <mutex>

#include "tg/platform/module_loader.hpp"

namespace tg::ui::fltk {
namespace {

// A self-pipe watched by the dialog thread's event loop: a posting thread
// queues its task and writes one byte, which wakes the loop. FLTK's own
// awake/lock machinery would require the dialog thread to hold FLTK's lock
// for the whole life of the process.
struct UiQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  int pipe[2] = {-1, -1};
};

UiQueue& Queue() {
  static UiQueue queue;
  return queue;
}

void Drain(FL_SOCKET fd, void*) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
  UiQueue& q = Queue();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.tasks.empty()) return;
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    task();
  }
}

bool Open() {
  // Another user of FLTK in the process may have opened it already.
  if (!fl_display) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    fl_open_display(display);
  }
  UiQueue& q = Queue();
  if (::pipe2(q.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  Fl::add_fd(q.pipe[0], FL_READ, Drain);
  return true;
}

}  // namespace

void KeepToolkitLoaded() { platform::Module_KeepLoaded(reinterpret_cast<const void*>(&Fl::run)); }

bool OpenDisplay() {
  // Once open it stays open; a display that could not be opened is tried
  // again at the next call (the server may have come up since).
  static std::mutex lock;
  static bool open = false;
  std::lock_guard<std::mutex> hold(lock);
  if (!open) open = Open();
  return open;
}

void PostToUi(std::function<void()> task) {
  UiQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(task));
  }
  if (q.pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(q.pipe[1], &byte, 1);
  }
}

}  // namespace tg::ui::fltk
