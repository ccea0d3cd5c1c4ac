/*
 * Requests go out as a Variant that the caller supplies and the generators fill; answers come back
 * as a const Variant from which the extractors hand plain values to reference parameters.
 */
#pragma once
// Request values for the master's device-access nodes and the parts of
// their answers the axis profile uses. Stateless; any thread.

#include <cstdint>
#include <string>

#include "comm/axisprofile/axisprofile_types.h"

namespace comm::datalayer {
// The declaration is enough for the pointers and references below; a source file that opens a
// Variant needs its full definition.
class Variant;
}

namespace comm::axisprofile {

struct ReadSlaveStateData {
  uint16_t address = 0;
};
struct ReadSlaveStateDataBase {
  ReadSlaveStateData data;
};

struct DcConfigInfo {
  bool dcActive = false;
  uint32_t sync0ShiftTime = 0;        // ns
  // Unsigned whole nanoseconds, so the largest time that fits is 4294967295 ns, about 4.29 s.
  uint32_t dcTimeForOutputDelay = 0;  // ns
};

class DeviceFbsDataHelper {
 public:
  static AxisProfileResult generateAddressRequest(uint32_t address, comm::datalayer::Variant& value);
  static AxisProfileResult generateReadSlaveStateFlatbuffer(comm::datalayer::Variant* value,
                                                            const ReadSlaveStateData& slave);
  static AxisProfileResult generateReadSlaveStatusFlatbuffer(comm::datalayer::Variant* value,
                                                             const ReadSlaveStateData& slave);
  // Takes 32 bits where ReadSlaveStateData keeps 16; a 16-bit address widens here without loss.
  static AxisProfileResult generateReadSlaveDcCfgInfoFlatbuffer(comm::datalayer::Variant* value, uint32_t address);
  static AxisProfileResult extractCfgSlaveNum(const comm::datalayer::Variant& answer, uint32_t& number);
  static AxisProfileResult extractSlaveCfgInfo(const comm::datalayer::Variant& answer, std::string& name,
                                               uint32_t& protocols);
  static AxisProfileResult extractSlaveDcCfgInfo(const comm::datalayer::Variant& answer, DcConfigInfo& info);
};

}  // namespace comm::axisprofile
