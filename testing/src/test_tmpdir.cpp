// Under CTest the cases run with TMPDIR set to a folder of their run, which
// the run's first test makes; a case run without it (ctest in a folder of
// the build, ctest -FA, the program by hand) makes the folder itself.

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

const bool g_tmpdirMade = [] {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') return false;
  std::error_code ignored;
  return std::filesystem::create_directories(folder, ignored);
}();

}  // namespace
