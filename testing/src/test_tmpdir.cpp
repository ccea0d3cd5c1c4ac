// Under CTest the cases run in a temporary folder of their run: the run
// hands the stem of its name (PROJECT_TEST_TMPDIR_STEM), and the folder is
// the stem with the process id of that ctest, so two runs of one build
// folder at the same time never share one (cmake/TestTmp.cmake makes and
// checks the same folder). TMPDIR is set to it before anything else of the
// program runs, so the program and its children use it. The run's first
// test makes the folder; a case run without it (ctest in a folder of the
// build, ctest -FA, the program by hand) makes the folder itself.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// The process id of the nearest ctest above this process, 0 without.
pid_t ctestAncestor() {
  std::string pid = "self";
  for (int level = 0; level < 8; ++level) {
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces or ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent <= 1) return 0;
    pid = std::to_string(parent);
    std::ifstream commFile("/proc/" + pid + "/comm");
    std::string name;
    std::getline(commFile, name);
    if (name == "ctest") return static_cast<pid_t>(parent);
  }
  return 0;
}

__attribute__((constructor(101))) void makeRunTmpdir() {
  const char* stem = std::getenv("PROJECT_TEST_TMPDIR_STEM");
  if (stem != nullptr && stem[0] == '/') {
    const pid_t run = ctestAncestor();
    const std::string folder = run != 0 ? std::string(stem) + "-" + std::to_string(run) : std::string(stem);
    setenv("TMPDIR", folder.c_str(), 1);
  }
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') return;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

}  // namespace
