/*
 * Binds the hardware access to the real process calls and lets a caller swap them one by one.
 * useEnvironment takes a partly filled set and completes it from defaultEnvironment.
 */
#include "retain_hw.h"

#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace comm::datalayer {

RetainHW::Environment RetainHW::defaultEnvironment() {
  Environment env;
  env.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  // Waits for the tool to end. The result is its exit status, or -1 when it could not be started
  // or a signal ended it.
  env.run = [](const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  env.ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
  env.msync = [](void* address, size_t length, int flags) { return ::msync(address, length, flags); };
  return env;
}

void RetainHW::useEnvironment(Environment environment) {
  m_env = std::move(environment);
  // Empty roots and the pause are kept as given; defaults replace empty functions.
  const Environment defaults = defaultEnvironment();
  if (!m_env.getenv) m_env.getenv = defaults.getenv;
  if (!m_env.run) m_env.run = defaults.run;
  if (!m_env.ioctl) m_env.ioctl = defaults.ioctl;
  if (!m_env.msync) m_env.msync = defaults.msync;
}

}  // namespace comm::datalayer
