#pragma once
// The process's interrupt and terminate signals handed on to every part
// that asked for them. The program's signal task takes the signals and
// delivers them here; a receiver runs on that task and must not wait.

#include <functional>

namespace orvanet::utils {

using SignalReceiver = std::function<void(int signal)>;

// Registers a receiver of SIGINT and SIGTERM; the number ends it.
int NotifySignals(SignalReceiver receiver);
// After it returns the receiver is not running and never runs again.
void StopSignals(int registration);
// Hands a signal to every registered receiver.
void DeliverSignal(int signal);

}  // namespace orvanet::utils
