// What the tests of the live window share: an X server of their own (Xvfb), programs
// started beside it, and screenshots read back from xwd's file format.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_run.hpp"

namespace x_session {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// Starts a program in `directory` with extra environment assignments ("NAME=value"),
// its standard output and error in the two files; `keepFd` stays open in it.
pid_t spawn(const std::vector<std::string>& argv, const std::string& directory,
            const std::vector<std::string>& environment, const std::string& out, const std::string& err,
            int keepFd = -1);

// The exit code, or -1 if the process did not exit normally by the deadline (it is
// then killed).
int waitFor(pid_t pid, std::chrono::seconds limit);

// Xvfb at kScreenWidth x kScreenHeight, 24 bits, on a display it picks itself. It
// takes no lock file and listens only on the abstract local socket, so it leaves
// nothing behind in /tmp. Stopped on destruction.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();
  // `scratch` receives the server's output. False if it did not start within a minute.
  bool start(const std::string& scratch);
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A screenshot written by `xwd` of a 24-bit window, as 0x00RRGGBB pixels; an empty
// image when the file is not one.
e2e::Image readXwd(const std::string& path);

}  // namespace x_session
