// The sync extension's flex-profile configuration record, member for member
// as its owner declares it: the extension's entry takes its address. A test
// holds both declarations side by side.
#pragma once

#include <cstdint>
#include <vector>

namespace plc::cmp::motion::flexcfg {

struct CfgSegment {
  double values[14] = {};
  uint32_t stepMode = 0;
  uint32_t law = 0;
  const char* pointTableName = nullptr;
  uint32_t master = 0;
  const char* segmentText = nullptr;
};
struct CfgEvent {
  uint32_t segment = 0;
  uint32_t type = 0;
  double value = 0;
  uint32_t flag = 0;
  uint64_t further = 0;
  uint32_t eventTag = 0;
  const char* eventText = nullptr;
};
struct Cfg {
  const char* name = nullptr;
  std::vector<CfgSegment> segments;
  std::vector<CfgEvent> events;
  double masterAxisRefVel = 1.0;
  const char* curveSmithProfileData = nullptr;
  const char* units[6] = {};
  bool checkUnits = false;
};

}  // namespace plc::cmp::motion::flexcfg
