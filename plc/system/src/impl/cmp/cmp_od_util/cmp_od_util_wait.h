#pragma once
// Inside the library only: the PLC system ends the boot-project delay's
// waits when the runtime's exit begins; the component's entry lifts it.

namespace plc::system::cmp_od_util {

__attribute__((visibility("hidden"))) void abortWaits();

}  // namespace plc::system::cmp_od_util
