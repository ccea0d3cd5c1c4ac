#include "test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "toy_components.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace plcrt::testing {

void RuntimeTest::SetUp() {
  std::string tmpl = testing_support::tempPattern("plcrt_test_XXXXXX");
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  base = tmpl;
  Sim::reset();
  toy_static_reset();
}

void RuntimeTest::TearDown() {
  if (CMGetCurrentHook() != 0) PlcExitAsync();
  Sim::reset();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

std::string RuntimeTest::writeFile(const std::string& name, const std::string& text) {
  std::string path = base + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string RuntimeTest::writeConfig(const std::string& ini) { return writeFile("plc_sysint.cfg", ini); }

std::string RuntimeTest::readFile(const std::string& name) const {
  std::ifstream in(base + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RuntimeTest::fixture(const std::string& name) const { return std::string(testing_support::buildPath(PLCRT_FIXTURES)) + "/" + name; }

}  // namespace plcrt::testing
