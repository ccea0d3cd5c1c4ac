#pragma once

// The shared-memory objects a process created below one base directory, so
// that those of a process that died (killed, power lost) are removed by the
// next one that starts there: the objects live in the system's memory, not
// below the base directory, and nothing else names them after a crash.
//
// Each ledger is a folder "<folder>/<pid>-<n>-<random>" with one empty file
// per living object, named as the object without its leading "/". Its
// process holds a lock on it for as long as it lives; the system drops the
// lock when the process ends in any way, so a folder whose lock can be
// taken belongs to a process that is gone.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace comm::datalayer {

// Internal to the library: not exported.
class [[gnu::visibility("hidden")]] SharedMemoryLedger {
 public:
  // The folder of the ledgers of a base directory.
  static std::string folderOf(const std::string& basePath);

  // A new ledger of this process in folder, which is created (0700) inside
  // its parent; null when the parent or the folder is not a folder of this
  // process's user (or a link), or nothing can be made there.
  static std::shared_ptr<SharedMemoryLedger> open(const std::string& folder);

  // Removes the objects of every ledger in folder whose process is gone,
  // and those ledgers; the number of objects removed.
  static size_t removeLeftovers(const std::string& folder);

  ~SharedMemoryLedger();
  SharedMemoryLedger(const SharedMemoryLedger&) = delete;
  SharedMemoryLedger& operator=(const SharedMemoryLedger&) = delete;

  // name: the object's name with its leading "/".
  void record(const std::string& name);
  void forget(const std::string& name);

 private:
  SharedMemoryLedger(int folder, int ledger, std::string entry);

  std::mutex m_lock;
  int m_folder;
  int m_ledger;
  std::string m_entry;
};

}  // namespace comm::datalayer
