// Programs and an X server for the live window's tests, and xwd's screenshots.
#include "tests/platform/live/x_session.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

namespace x_session {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::string& directory,
            const std::vector<std::string>& environment, const std::string& out, const std::string& err,
            int keepFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(directory.c_str()) != 0) _exit(127);
  for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
  std::FILE* in = std::freopen("/dev/null", "r", stdin);
  std::FILE* o = std::freopen(out.c_str(), "w", stdout);
  std::FILE* e = std::freopen(err.c_str(), "w", stderr);
  (void)in, (void)o, (void)e;
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

int waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server tells its display number through a pipe once it listens.
bool XServer::start(const std::string& scratch) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const std::string geometry = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
  pid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", geometry, "-nolock", "-nolisten",
                "tcp", "-nolisten", "unix"},
               scratch, {}, scratch + "/xvfb.out", scratch + "/xvfb.err", pipeEnds[1]);
  close(pipeEnds[1]);
  std::string number;
  pollfd readable{pipeEnds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (poll(&readable, 1, 500) <= 0) continue;
    char chunk[16];
    const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  if (number.find('\n') == std::string::npos) return false;
  display_ = ":" + number.substr(0, number.find('\n'));
  return true;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitFor(pid_, std::chrono::seconds(20));
  }
}

// xwd's file format: a header of big-endian 32-bit fields, the window's name, the
// colour map, then the pixels (32 bits each for a 24-bit window).
e2e::Image readXwd(const std::string& path) {
  e2e::Image image;
  const std::string bytes = e2e::readFile(path);
  auto field = [&](std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[4 * index + i]);
    return value;
  };
  if (bytes.size() < 100) return image;
  const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
  const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
  const std::size_t pixelsAt = headerSize + 12u * colours;
  if (bitsPerPixel != 32 || redMask != 0xFF0000u || greenMask != 0xFF00u || blueMask != 0xFFu ||
      bytes.size() < pixelsAt + static_cast<std::size_t>(bytesPerLine) * height) {
    return image;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + pixelsAt + y * bytesPerLine + 4 * x);
      const std::uint32_t word = byteOrder == 0 ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)
                                                : p[3] | (p[2] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[0]) << 24);
      image.pixels[static_cast<std::size_t>(y) * width + x] = word & 0x00FFFFFFu;
    }
  }
  return image;
}

}  // namespace x_session
