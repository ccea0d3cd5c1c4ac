// The record the toy bundles write into (see toy/toy_services.h).

#include <mutex>
#include <string>
#include <vector>

#include "fw_test_support.h"

namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
}  // namespace

extern "C" void toyRecord(const char* line) {
  std::lock_guard lock(g_mutex);
  g_lines.emplace_back(line);
}

namespace fw::test {

std::vector<std::string> recorded() {
  std::lock_guard lock(g_mutex);
  return g_lines;
}

void clearRecord() {
  std::lock_guard lock(g_mutex);
  g_lines.clear();
}

}  // namespace fw::test
