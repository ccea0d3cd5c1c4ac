/*
 * Implements the profile's interfaces in memory, with public fields that a test sets before a call
 * and inspects after it. Time exists only in the adapter: its asynchronous requests wait in a
 * private list until tick() delivers them through raw record pointers, so a record must outlive
 * its request. The scaling maps raw to scaled values one to one, and the mapping and booting fakes
 * hand out what the test stored in them. The fields carry no lock, so a test must not change them
 * while another thread uses the fake.
 */
#pragma once
// Test support: a fieldbus adapter with an object dictionary per drive, an
// answer delay counted in ticks and injectable faults; a scaling that
// records its calls; mapping and booting parts with settable flags.

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"

namespace axprof_test {

// Only Refusal shows in the return value of the call; the two error answers arrive in the record
// with tick(). A write with any entry other than None leaves the dictionary unchanged.
enum class Fault {
  None,
  Refusal,       // the asynchronous call itself fails
  SdoAbort,      // answered with DL_SUBMODULE_FAILURE
  NegativeDl,    // answered with DL_TIMEOUT
  NoAnswer,      // never answered
};

// Both access paths share the dictionaries but fail by different means: faults and delayTicks act
// on asynchronous requests, while failingCoe, failingSoe and dcResult act on synchronous reads.
class FakeFieldbusAdapter : public comm::axisprofile::IFieldbusAdapter {
 public:
  FakeFieldbusAdapter();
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

  // One fieldbus cycle: answers whose delay has run out arrive.
  void tick();

  // Per drive address: CoE (index, subindex) and SoE (drive << 16 | idn, elements) entries.
  std::map<uint16_t, std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>>> coe;
  // Drive 1 with IDN 99 has the key {0x10063, 0x40}. Writes store under element 0x40, so a read
  // that asks for other elements finds only what a test entered itself.
  std::map<uint16_t, std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>>> soe;
  // Synchronous reads answer from the dictionaries; a key listed here fails.
  std::set<std::pair<uint16_t, uint8_t>> failingCoe;
  // Matched by IDN alone, so a listed parameter fails for every address and drive.
  std::set<uint16_t> failingSoe;
  // Filled before the failure checks, so reads that fail are listed too. The CoE index is
  // hexadecimal, the subindex decimal.
  std::vector<std::string> syncLog;  // "6502:0" / "S76"
  comm::axisprofile::DcConfigInfo dc;
  // With any other code than APR_OK the caller's info stays untouched.
  comm::axisprofile::AxisProfileResult dcResult = 0;
  uint32_t masterStatus = 0;
  uint32_t slaveStatus = 0;
  // Copied into a request when it is made; a later change does not move those already waiting.
  int delayTicks = 0;
  // A None entry lets its request pass: {None, SdoAbort} fails the second request only.
  std::deque<Fault> faults;  // one per request, in order; empty: no fault
  // Counts asynchronous calls, including refused ones and those without a record.
  int requests = 0;
  // Refused requests do not appear. Sercos entries carry the IDN in decimal, such as "R47".
  std::vector<std::string> log;  // "R6061" / "W6060:9"
  std::vector<std::string> soeWrites;  // "99=3": IDN and the value written (little endian, up to 4 bytes)

 private:
  // The record is not owned. The value is empty for writes and for keys that were not found, and
  // tick() then leaves the record's value as it is.
  struct Pending {
    comm::axisprofile::ParameterResponseCallbackData* record;
    int remaining;
    comm::datalayer::DlResult result;
    std::optional<comm::datalayer::Variant> value;
  };
  Fault nextFault();
  // Declared before the two adapters that receive its address, so it is constructed before them
  // and destroyed after them.
  comm::axisprofile::ProfileTrace m_trace;
  comm::axisprofile::FieldbusAdapterCoE m_unpackCoe{&m_trace};
  comm::axisprofile::FieldbusAdapterSoE m_unpackSoe{&m_trace};
  std::string m_master;
  std::vector<Pending> m_pending;
};

// One raw unit is one scaled unit. The way back cuts toward zero, 2.9 to 2 and -2.9 to -2, and
// needs values within the range of int32_t, as the cast is undefined beyond it.
class FakeScaling : public comm::axisprofile::IScaling {
 public:
  void setSharingHandler(comm::axisprofile::IAxisProfileSharingHandler*) override {}
  comm::axisprofile::AxisProfileResult calcScalingLSBWeights() override { return 0; }
  double getAccScalingLSBWeight() const override { return 1; }
  double getAccScalingLSBWeight_inv() const override { return 1; }
  double convertPositionRawToScaled(int32_t raw) override { return raw; }
  int32_t convertPositionScaledToRaw(double v) override { return static_cast<int32_t>(v); }
  double convertVelocityRawToScaled(int32_t raw) override { return raw; }
  int32_t convertVelocityScaledToRaw(double v) override { return static_cast<int32_t>(v); }
  double convertTorqueRawToScaled(int16_t raw) override { return raw; }
  int32_t convertTorqueScaledToRaw(double v) override { return static_cast<int32_t>(v); }
  int32_t getTorqueType() const override { return 0; }
  comm::axisprofile::AxisProfileResult checkScalingUniform() override { return 0; }
  comm::axisprofile::AxisProfileDeviceScalingType getDeviceScalingType(int32_t) const override {
    return comm::axisprofile::SCALING_UNDEFINED;
  }
  // Counting as well as storing lets a test tell a repeated set of the same offset from no call at
  // all.
  void setHomeOffset(double offset) override {
    ++homeOffsetSets;
    homeOffset = offset;
  }
  double getHomeOffset() const override { return homeOffset; }
  int32_t getPosDataFormat() const override { return 2; }
  comm::axisprofile::AxisProfileResult checkAndSetModulo(double, std::string&) override { return 0; }
  double getModValue() const override { return 1; }
  double getCycleTime() const override { return 0.002; }
  void setCycleTime(double) override {}
  comm::axisprofile::AxisProfileResult setPosDataFormat(int32_t) override { return 0; }
  void initModuloPosCmp(int32_t raw) override { moduloInits.push_back(raw); }

  double homeOffset = 0.0;
  int homeOffsetSets = 0;
  std::vector<int32_t> moduloInits;
};

class FakeMapping : public comm::axisprofile::IAxisProfileMappingHandlerInternal {
 public:
  void setSharingHandler(comm::axisprofile::IAxisProfileSharingHandler* h) override { handler = h; }
  const comm::axisprofile::ProfileAssignedInfo& getProfileAssignedInfo() const override { return assigned; }
  comm::axisprofile::ProfileAssignedInfo assigned;
  // Not owned; holds the handler of the last setSharingHandler() call, so a test can check what it
  // was given.
  comm::axisprofile::IAxisProfileSharingHandler* handler = nullptr;
};

class FakeBooting : public comm::axisprofile::IAxisProfileBootingConfigInternal {
 public:
  void setSharingHandler(comm::axisprofile::IAxisProfileSharingHandler*) override {}
  // Returns the address of the field, so a holder of the pointer sees later changes by the test.
  // The firmware info below is a copy taken at the call.
  const comm::axisprofile::OpModeAvailInfo* getOpModeAvailInfo() override { return &modes; }
  comm::axisprofile::DeviceFirmwareInfo getDeviceFirmwareInfo() override { return firmware; }
  comm::axisprofile::OpModeAvailInfo modes;
  comm::axisprofile::DeviceFirmwareInfo firmware;
};

}  // namespace axprof_test
