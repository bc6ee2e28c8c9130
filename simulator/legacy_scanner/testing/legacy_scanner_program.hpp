// The simulated legacy scanner program (legacy_scanner_sim) run by a test:
// started with its arguments, it is serving once it names its interface on
// its first line; it is stopped, and its exit status taken, when the test is
// done with it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tg::sim::legacy::testing {

class LegacyScannerProgram {
 public:
  // Only a program that hangs reaches this.
  static constexpr int kServingTimeoutMs = 30000;

  LegacyScannerProgram() = default;
  LegacyScannerProgram(const LegacyScannerProgram&) = delete;
  LegacyScannerProgram& operator=(const LegacyScannerProgram&) = delete;
  ~LegacyScannerProgram() { Stop(); }

  // Runs the program at path with the arguments; true once its first line
  // says it is serving ("serving <interface>").
  bool Start(const std::string& path, std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0) return false;
    child_ = ::fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      arguments.insert(arguments.begin(), "legacy_scanner_sim");
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    pollfd p{out[0], POLLIN, 0};
    while (firstLine_.find('\n') == std::string::npos) {
      if (::poll(&p, 1, kServingTimeoutMs) <= 0) break;
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      firstLine_.append(buffer, size_t(n));
    }
    ::close(out[0]);
    return firstLine_.rfind("serving ", 0) == 0;
  }

  // What the program wrote before it served, or failed to.
  const std::string& FirstLine() const { return firstLine_; }

  // Stops the program; its wait status (-1 when none ran).
  int Stop() {
    if (child_ <= 0) return -1;
    ::kill(child_, SIGTERM);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

 private:
  pid_t child_ = -1;
  std::string firstLine_;
};

}  // namespace tg::sim::legacy::testing
