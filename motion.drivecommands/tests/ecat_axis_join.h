#pragma once
// Axis profiles on the EtherCAT stand-in: a master of the master-stack
// stand-in over an in-process segment of simulated drives, and a fieldbus
// adapter that carries the profiles' parameter requests to those drives as
// CoE and SoE mailbox transfers. The test's loop is the bus cycle: bus
// cycle, answers in, inputs to the profiles, the profiles' jobs, whatever
// the test runs in the cycle, outputs from the profiles.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/profile_trace.h"
#include "comm/axisprofile/state_machine.h"
#include "ecat_segment/segment.h"

namespace ecatjoin {

class StandInBus {
 public:
  StandInBus(uint32_t number, const ecat_segment::SegmentDescription& desc);
  ~StandInBus();
  StandInBus(const StandInBus&) = delete;
  StandInBus& operator=(const StandInBus&) = delete;
  // Configures the master from the segment's network information file,
  // registers the process images and brings the bus to OP.
  bool up();
  void cycle();
  // Runs a blocking master-stack call in a thread of its own while this
  // thread cycles the bus, as the master's cyclic task would meanwhile.
  uint32_t whileCycling(const std::function<uint32_t()>& call);
  uint32_t number() const { return m_number; }
  ecat_segment::Segment& segment() { return m_segment; }
  std::vector<uint8_t> out, in;  // process images: master to drives, drives to master

 private:
  uint32_t m_number;
  ecat_segment::Segment m_segment;
  std::string m_dir, m_port, m_eni;
  uint32_t m_created = 0;
};

// The profiles' door to the stand-in's drives (stations as device addresses).
class StandInAdapter : public comm::axisprofile::IFieldbusAdapter {
 public:
  explicit StandInAdapter(StandInBus& bus);
  ~StandInAdapter() override;
  void setDatalayer(comm::datalayer::IClient*) override {}
  void setFieldbusMasterAddress(const std::string& a) override { m_master = a; }
  std::string getFieldbusMasterAddress() const override { return m_master; }
  comm::axisprofile::AxisProfileResult getParamResponseData(const comm::datalayer::Variant* answer, size_t length,
                                                            uint8_t* buffer) override;
  comm::axisprofile::AxisProfileResult readSingleParamAsync(
      comm::axisprofile::ParameterResponseCallbackData* record,
      const comm::axisprofile::ReadParameterRequestData& request) override;
  comm::axisprofile::AxisProfileResult writeSingleParamAsync(
      comm::axisprofile::ParameterResponseCallbackData* record,
      const comm::axisprofile::WriteParameterRequestData& request) override;
  comm::axisprofile::AxisProfileResult readSingleParamSync(const comm::axisprofile::ReadParameterRequestData& request,
                                                           size_t length, uint8_t* buffer) override;
  comm::axisprofile::AxisProfileResult writeSingleParamSync(
      const comm::axisprofile::WriteParameterRequestData& request) override;
  comm::axisprofile::AxisProfileResult readSlaveStateSync(const comm::axisprofile::ReadSlaveStateDataBase&,
                                                          std::string* text) override;
  comm::axisprofile::AxisProfileResult readFieldbusMasterStateSync(std::string* text) override;
  comm::axisprofile::AxisProfileResult readSlaveStatusSync(const comm::axisprofile::ReadSlaveStateDataBase&,
                                                           uint32_t& status) override;
  comm::axisprofile::AxisProfileResult readFieldbusMasterStatusSync(uint32_t& status) override;
  comm::axisprofile::AxisProfileResult readSlaveDcConfigInfoSync(uint16_t, comm::axisprofile::DcConfigInfo&) override;

  // Hands over the answers that have come; once per bus cycle.
  void tick();
  bool pending();
  // Requests sent, and the log of writes ("W6060" / "W148"); the profiles
  // send from the cycle and from the preparation alike.
  int requests();
  std::vector<std::string> writes();
  void clearWrites();

 private:
  struct Transfer {
    uint32_t result = 0;
    std::vector<uint8_t> data;
  };
  struct Pending {
    comm::axisprofile::ParameterResponseCallbackData* record;
    uint64_t sequence;
    std::future<Transfer> answer;
  };
  Transfer read(const comm::axisprofile::ReadParameterRequestData& request);
  Transfer write(const comm::axisprofile::WriteParameterRequestData& request);
  comm::axisprofile::AxisProfileResult send(comm::axisprofile::ParameterResponseCallbackData* record,
                                            std::function<Transfer()> transfer);

  StandInBus& m_bus;
  std::string m_master;
  comm::axisprofile::ProfileTrace m_trace;
  comm::axisprofile::FieldbusAdapterCoE m_unpack{&m_trace};
  std::mutex m_mutex;
  void logWrite(const std::string& entry);
  std::list<Pending> m_pending;  // guarded by m_mutex
  int m_requests = 0;            // guarded by m_mutex
  std::vector<std::string> m_writes;  // guarded by m_mutex
};

// A profile of type P whose fieldbus adapter is the stand-in's.
template <typename P>
class OnStandIn : public P {
 public:
  OnStandIn(const std::string& name, StandInBus& bus) : P(name, comm::axisprofile::NETWORK_ETHERCAT) {
    auto adapter = std::make_unique<StandInAdapter>(bus);
    m_adapter = adapter.get();
    this->m_info.fieldbusAdapter = std::move(adapter);
  }
  StandInAdapter& adapter() { return *m_adapter; }
  comm::axisprofile::MasterDataTelegram& mdt() { return this->m_mdt; }
  const comm::axisprofile::AcknowledgeTelegram& acknowledgeTelegram() const { return this->m_at; }

 private:
  StandInAdapter* m_adapter;
};

struct MapVariable {
  std::string name;
  uint32_t id;  // input or output id of the profile's mapping
  uint32_t bitOffset;
  uint32_t bitSize;
};

// Maps the profile onto its drive's place in the process images, sets its
// device address and runs its init and boot steps with the bus cycling.
// Returns the first failing result, 0 when all went through.
uint32_t bootProfile(comm::axisprofile::AxisProfile& profile, StandInBus& bus, uint16_t address,
                     const std::vector<MapVariable>& inputs, const std::vector<MapVariable>& outputs,
                     const comm::axisprofile::StateMachineState* state);

// The stand-in's segment of the drive-command tests: a Sercos drive at
// station 1001 and a CiA 402 drive at 1002, each with its booted profile.
constexpr uint16_t kSercosAddress = 1001;
constexpr uint16_t kCiaAddress = 1002;
// With user process data the CiA 402 drive also exchanges 0x2000:01 (out,
// the profile's user output 1) and 0x2000:02 (in, its user input 2).
ecat_segment::SegmentDescription twoDriveSegment(bool userPdo = false);

class StandInDrives {
 public:
  // Brings the bus up and boots both profiles; false (with a test failure) when a step fails.
  bool start(const ecat_segment::SegmentDescription& desc, uint32_t masterNumber = 0);
  ~StandInDrives();
  // The cycle around what the test runs in it: bus, answers, inputs, jobs ...
  void cycleIn();
  // ... and the outputs.
  void cycleOut();
  // A parameter request of either profile is on its way.
  bool transfersPending() { return sercosAdapter->pending() || canopenAdapter->pending(); }
  // The tables an axis registers; they live while this object does.
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> sercosTable();
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> canopenTable();

  comm::axisprofile::StateMachineState state = comm::axisprofile::SM_RUNNING;
  std::unique_ptr<StandInBus> bus;
  std::unique_ptr<comm::axisprofile::AxisProfile> sercos;
  std::unique_ptr<comm::axisprofile::AxisProfile> canopen;
  StandInAdapter* sercosAdapter = nullptr;
  StandInAdapter* canopenAdapter = nullptr;
};

}  // namespace ecatjoin
