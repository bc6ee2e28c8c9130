// A folder tree made from a fuzz input, for the readers that walk folders
// (the USB tree in sysfs form, the legacy driver's socket folder). The input
// is text, one entry a line, with paths relative to the tree's root:
//   a/b/          a folder (and its parents)
//   a/b=text      a file holding text (its parents made as needed)
//   a/b@c/d       a symbolic link to c/d, relative to the link's folder
//   a/b!          a listening Unix stream socket (that never accepts)
// Path parts are never empty, "." or ".."; a line that breaks that is
// skipped. Only the first kMaxEntries lines count. The tree is emptied and
// made again for every input; sockets stay open until the next input.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz {

class FakeTree {
 public:
  static constexpr size_t kMaxEntries = 96;
  static constexpr int kBacklog = 128;

  FakeTree() {
    char folder[] = "/tmp/tg_fuzz_tree_XXXXXX";
    if (!mkdtemp(folder)) __builtin_trap();
    root_ = folder;
  }
  ~FakeTree() {
    CloseSockets();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& Root() const { return root_; }

  void Make(const uint8_t* data, size_t size) {
    CloseSockets();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t n = 0; n < kMaxEntries && !text.empty(); ++n) {
      const size_t end = text.find('\n');
      Entry(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }

 private:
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

  void Entry(std::string_view line) {
    const size_t mark = line.find_first_of("=@!");
    const std::string_view path = line.substr(0, mark);
    if (!SafePath(path)) return;
    const std::filesystem::path at = root_ / std::string(path);
    std::error_code ec;
    std::filesystem::create_directories(at.parent_path(), ec);
    if (mark == std::string_view::npos) {
      std::filesystem::create_directories(at, ec);
      return;
    }
    const std::string_view rest = line.substr(mark + 1);
    switch (line[mark]) {
      case '=':
        std::ofstream(at, std::ios::binary).write(rest.data(), std::streamsize(rest.size()));
        break;
      case '@':
        if (SafePath(rest)) std::filesystem::create_symlink(std::string(rest), at, ec);
        break;
      default:
        Listen(at.string());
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
};

}  // namespace fuzz
