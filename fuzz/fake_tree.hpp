// A folder tree made from a fuzz input, for the readers that walk folders
// (the USB tree in sysfs form, the legacy driver's socket folder). The input
// is text, one entry a line, with paths relative to the tree's root:
//   a/b/          a folder (and its parents)
//   a/b=text      a file holding text (its parents made as needed)
//   a/b@c/d       a symbolic link to c/d, relative to the link's folder
//   a/b!          a listening Unix stream socket (that never accepts)
// Path parts are never empty, "." or ".."; a line that breaks that is
// skipped. Only the first kMaxEntries lines count. The tree is made for
// every input (FakeTree::Input) and emptied again at the input's end, its
// sockets closed: nothing of the input stays allocated, for libFuzzer runs
// an input again, to look for a leak, whenever it ends with more
// allocations than frees.
//
// Kept fast: the tree lives in memory (/dev/shm, as sysfs does) where there
// is one, files are written with plain system calls, and emptying removes
// the paths the input named, longest first, rather than reading every
// folder (each folder read allocates a large buffer, which the address
// sanitizer maps afresh). Only what that leaves (an entry made through a
// link under another name) is found by reading the folders.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz {

class FakeTree {
 public:
  static constexpr size_t kMaxEntries = 96;
  static constexpr int kBacklog = 128;
  static constexpr size_t kMadeReserve = 1024;

  // The tree of one input, for as long as this lives.
  class Input {
   public:
    Input(FakeTree& tree, const uint8_t* data, size_t size) : tree_(tree) { tree_.Make(data, size); }
    ~Input() { tree_.Empty(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

   private:
    FakeTree& tree_;
  };

  FakeTree() {
    std::error_code ec;
    std::string folder = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    folder += "/tg_fuzz_tree_XXXXXX";
    if (!mkdtemp(folder.data())) __builtin_trap();
    root_ = folder;
    sockets_.reserve(kMaxEntries);
    made_.reserve(kMadeReserve);
  }
  ~FakeTree() {
    CloseSockets();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& Root() const { return root_; }

  void Make(const uint8_t* data, size_t size) {
    Empty();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t n = 0; n < kMaxEntries && !text.empty(); ++n) {
      const size_t end = text.find('\n');
      Entry(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }

  void Empty() {
    CloseSockets();
    std::sort(made_.begin(), made_.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    made_.erase(std::unique(made_.begin(), made_.end()), made_.end());
    for (const std::string& path : made_) {
      if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    }
    made_.clear();
    // An empty root is removed and made again; anything else goes the slow way.
    if (::rmdir(root_.c_str()) == 0) {
      if (::mkdir(root_.c_str(), 0700) != 0) __builtin_trap();
      return;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }

 private:
  static void Write(const std::string& at, std::string_view text) {
    const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
  }

  static bool SafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    if (path.back() == '/') path.remove_suffix(1);
    for (size_t start = 0;;) {
      const size_t slash = path.find('/', start);
      const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
      if (part.empty() || part == "." || part == "..") return false;
      if (slash == std::string_view::npos) return true;
      start = slash + 1;
    }
  }

  // Paths are put together as text and made with plain system calls: the
  // library's path type splits every path it is given into parts.
  void Entry(std::string_view line) {
    const size_t mark = line.find_first_of("=@!");
    std::string_view path = line.substr(0, mark);
    if (!SafePath(path)) return;
    if (path.back() == '/') path.remove_suffix(1);
    const std::string at = root_.native() + '/' + std::string(path);
    // Each parent, made as needed and remembered for Empty.
    for (size_t slash = at.find('/', root_.native().size() + 1); slash != std::string::npos;
         slash = at.find('/', slash + 1)) {
      made_.emplace_back(at, 0, slash);
      ::mkdir(made_.back().c_str(), 0700);
    }
    made_.push_back(at);
    if (mark == std::string_view::npos) {
      ::mkdir(at.c_str(), 0700);
      return;
    }
    const std::string_view rest = line.substr(mark + 1);
    switch (line[mark]) {
      case '=':
        Write(at, rest);
        break;
      case '@':
        if (SafePath(rest)) ::symlink(std::string(rest).c_str(), at.c_str());
        break;
      default:
        Listen(at);
        break;
    }
  }

  void Listen(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Connections are never accepted: the backlog takes every connect one
    // input makes, so none of them waits.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, kBacklog) != 0) {
      ::close(fd);
      return;
    }
    sockets_.push_back(fd);
  }

  void CloseSockets() {
    for (int fd : sockets_) ::close(fd);
    sockets_.clear();
  }

  std::filesystem::path root_;
  std::vector<int> sockets_;
  std::vector<std::string> made_;  // by the last input, for Empty
};

}  // namespace fuzz
