/*
 * Declares node classes that differ in name and in whether they handle writes, all derived from
 * GenericInstanceNode and bound to one master through the pointer their constructor passes on. Two
 * macros, valid only inside this header, stamp out the uniform classes, while ConfigInfo is
 * written by hand because its handlers share a private execute. None of the classes adds a data
 * member, so a request is described by its address and data alone, and its outcome leaves through
 * the callback.
 */
#pragma once
// The per-instance nodes that reach one slave device of the bus: its
// information records, state and status, EEPROM and registers, and its
// distributed clock, its EoE settings; the instance's slave-to-slave copies.

#include <string>

#include "generic_node.h"

namespace comm::ethercat::master {

// A class made here overrides onRead only, so a write gets whatever GenericInstanceNode does with
// it. The macro declares and does not define: a new name also needs its own onRead body, or the
// link fails once the class is used.
#define CEM_SLAVE_READ_NODE(name)                                                              \
  class name : public GenericInstanceNode {                                                    \
   public:                                                                                     \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {}                    \
    void onRead(const std::string& address, const comm::datalayer::Variant* data,              \
                const NodeCallback& callback) override;                                        \
  };
// Same shape with onWrite overridden too, so a name moved here from the macro above needs a second
// body.
#define CEM_SLAVE_READ_WRITE_NODE(name)                                                        \
  class name : public GenericInstanceNode {                                                    \
   public:                                                                                     \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {}                    \
    void onRead(const std::string& address, const comm::datalayer::Variant* data,              \
                const NodeCallback& callback) override;                                        \
    void onWrite(const std::string& address, const comm::datalayer::Variant* data,             \
                 const NodeCallback& callback) override;                                       \
  };

// No semicolon follows the uses, because the macro body already ends the class with one.
CEM_SLAVE_READ_NODE(SlaveAddressMapping)
CEM_SLAVE_READ_NODE(SlaveConfigInfo)
CEM_SLAVE_READ_NODE(SlaveOnlineInfo)
CEM_SLAVE_READ_NODE(SlaveStatus)
CEM_SLAVE_READ_NODE(DcSlaveConfigInfo)
CEM_SLAVE_READ_NODE(DcSlaveOnlineInfo)
CEM_SLAVE_READ_NODE(EoeConfigInfo)
CEM_SLAVE_READ_NODE(SlaveToSlaveConfigInfo)
CEM_SLAVE_READ_NODE(SlaveToSlaveOnlineInfo)
CEM_SLAVE_READ_WRITE_NODE(SlaveState)
CEM_SLAVE_READ_WRITE_NODE(SlaveEeprom)
CEM_SLAVE_READ_WRITE_NODE(SlaveRegister)

// The process-data variables of one slave in one direction; a write is a read.
class ConfigInfo : public GenericInstanceNode {
 public:
  explicit ConfigInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;

 private:
  // Gets no address, so a request must be told apart by its data and by what the base class holds.
  void execute(const comm::datalayer::Variant* data, const NodeCallback& callback);
};

#undef CEM_SLAVE_READ_NODE
#undef CEM_SLAVE_READ_WRITE_NODE

}  // namespace comm::ethercat::master
