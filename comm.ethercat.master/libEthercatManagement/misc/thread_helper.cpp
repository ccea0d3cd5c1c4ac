#include "misc/thread_helper.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "cem_results.h"
#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

namespace {
std::mutex g_rootMutex;
std::string g_procRoot = "/proc/";

std::string procRoot() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  return g_procRoot;
}

// The first entry of the process directory, in name order, whose command
// line holds the name.
bool findThread(const std::string& name, int* pid, std::string* line, uint32_t* result) {
  const std::string root = procRoot();
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) {
    *result = CEM_E_FAILED;
    return false;
  }
  std::vector<std::string> entries;
  while (dirent* e = readdir(dir)) entries.emplace_back(e->d_name);
  closedir(dir);
  if (entries.empty()) {
    *result = CEM_E_FAILED;
    return false;
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (entry == "." || entry == "..") continue;
    FILE* f = std::fopen((root + entry + "/comm").c_str(), "r");
    if (f == nullptr) continue;
    char text[256] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read) continue;
    text[std::strcspn(text, "\n")] = '\0';
    if (std::strstr(text, name.c_str()) == nullptr) continue;
    *pid = std::atoi(entry.c_str());
    *line = text;
    *result = CEM_S_OK;
    return true;
  }
  *result = CEM_S_OK;
  return false;
}
}  // namespace

void ThreadHelper::vSetProcRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_procRoot = root.empty() ? "/proc/" : root;
  if (g_procRoot.back() != '/') g_procRoot += '/';
}

uint32_t ThreadHelper::setOwnThreadName(const std::string& name) {
  char cut[16] = {};
  std::strncpy(cut, name.c_str(), sizeof cut - 1);
  return pthread_setname_np(pthread_self(), cut) == 0 ? CEM_S_OK : CEM_E_FAILED;
}

void ThreadHelper::vMapPriority(uint32_t p, int* policy, int* systemPriority) {
  if (p <= 98) {
    *policy = SCHED_FIFO;
    *systemPriority = 99 - static_cast<int>(p);
  } else if (p == 99) {
    *policy = SCHED_RR;
    *systemPriority = 1;
  } else {
    *policy = SCHED_OTHER;
    *systemPriority = 0;
  }
}

uint32_t ThreadHelper::u32SetIrqThreadAffinity(const std::string& name, uint32_t cpu) {
  int pid = 0;
  std::string line;
  uint32_t result = CEM_S_OK;
  if (!findThread(name, &pid, &line, &result)) return result;
  // A CPU beyond the set leaves it empty, which the system refuses.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
  CEM_BUNDLE_MSG("Set thread: %s PID %d to affinity: %d", line.c_str(), pid, static_cast<int>(cpu));
  if (sched_setaffinity(pid, sizeof set, &set) != 0) {
    CEM_BUNDLE_ERR("errno %d", errno);
    return CEM_E_FAILED;
  }
  CEM_BUNDLE_MSG("DONE");
  return CEM_S_OK;
}

uint32_t ThreadHelper::u32SetIrqThreadPriority(const std::string& name, uint32_t priority) {
  int pid = 0;
  std::string line;
  uint32_t result = CEM_S_OK;
  if (!findThread(name, &pid, &line, &result)) return result;
  int policy = SCHED_OTHER, value = 0;
  vMapPriority(priority, &policy, &value);
  CEM_BUNDLE_MSG("Set thread: %s PID %d to prio org: %d calculated: %d", line.c_str(), pid,
                 static_cast<int>(priority), value);
  sched_param param{};
  param.sched_priority = value;
  if (sched_setscheduler(pid, policy, &param) != 0) {
    CEM_BUNDLE_ERR("errno %d", errno);
    return CEM_E_FAILED;
  }
  CEM_BUNDLE_MSG("DONE");
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
