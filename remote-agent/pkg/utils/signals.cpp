#include "orvanet/utils/signals.h"

#include <map>
#include <mutex>
#include <signal.h>

namespace orvanet::utils {

namespace {

struct Receivers {
  // Held while receivers run, so that StopSignals waits for a delivery.
  std::recursive_mutex mutex;
  std::map<int, SignalReceiver> table;
  int next = 0;
};

Receivers& receivers() {
  static Receivers r;
  return r;
}

}  // namespace

int NotifySignals(SignalReceiver receiver) {
  auto& r = receivers();
  std::lock_guard lock(r.mutex);
  const int id = ++r.next;
  r.table.emplace(id, std::move(receiver));
  return id;
}

void StopSignals(int registration) {
  auto& r = receivers();
  std::lock_guard lock(r.mutex);
  r.table.erase(registration);
}

void DeliverSignal(int signal) {
  if (signal != SIGINT && signal != SIGTERM) return;
  auto& r = receivers();
  std::lock_guard lock(r.mutex);
  for (const auto& [id, receiver] : r.table) {
    if (receiver) receiver(signal);
  }
}

}  // namespace orvanet::utils
