#pragma once
// Builds the axis commands by type. Buffered commands are new for each
// request; non-buffered ones are built once per axis and type, kept here
// and reused for every request of that type on that axis.

#include <map>
#include <shared_mutex>
#include <utility>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core {
class IObjAxs;
}

namespace motion::core::cmd::axs {

class AxsCmdFactory {
 public:
  AxsCmdFactory() = default;
  virtual ~AxsCmdFactory();
  AxsCmdFactory(const AxsCmdFactory&) = delete;
  AxsCmdFactory& operator=(const AxsCmdFactory&) = delete;

  virtual IAxsCmd* createCommand(AxsCmdType type, const IObjAxs* axis, bool buffered);
  virtual void deleteCommand(IAxsCmd* cmd);
  virtual IAxsCmd* allocateNonBuffCmd(AxsCmdType type, const IObjAxs& axis);
  virtual void deAllocateNonBuffCmd(AxsCmdType type, const IObjAxs& axis);

  // A new command of the type, or null for a type not built that way.
  IAxsCmd* createNewCommand(AxsCmdType type, bool buffered);
  IAxsCmd* getAllocatedNonBuffCmd(AxsCmdType type, const IObjAxs* axis) const;

 private:
  using Key = std::pair<const IObjAxs*, std::uint32_t>;
  // Allocation happens while an axis is built or removed, lookups whenever
  // a command is issued on another axis: the map takes a lock.
  mutable std::shared_mutex m_mutex;
  std::map<Key, IAxsCmd*> m_nonBuffered;
};

}  // namespace motion::core::cmd::axs
