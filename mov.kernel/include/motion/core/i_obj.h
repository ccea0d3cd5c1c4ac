#pragma once
// Motion objects as the configuration and data classes are handed them.
// Only the operations these classes call stand here; the motion objects
// add the rest behind them.

#include <cstdint>

#include "motion/core/object_type.h"

namespace motion::core {
namespace dia {
class IDia;
}
namespace cfg {
class IAxsCfg;
class IKinCfg;
}  // namespace cfg
namespace data {
class IAxsData;
class IKinData;
}  // namespace data

class IObjAxs;
class IObjKin;

class IObj {
 public:
  virtual ~IObj() = default;
  virtual ObjectType getObjectType() const = 0;
  virtual IObjAxs* toIObjAxs() = 0;
  virtual IObjKin* toIObjKin() = 0;
  virtual dia::IDia* getDiagnosis() = 0;
  virtual ErrLevel getErrLevel() const = 0;
  virtual void setErrLevel(ErrLevel level, bool force) = 0;
};

class IObjAxs {
 public:
  virtual ~IObjAxs() = default;
  virtual IObj* toIObj() = 0;
  virtual data::IAxsData* getData() = 0;
  virtual cfg::IAxsCfg* getAxsCfg() = 0;
};

class IObjKin {
 public:
  virtual ~IObjKin() = default;
  virtual IObj* toIObj() = 0;
  virtual data::IKinData* getData() = 0;
  virtual cfg::IKinCfg* getKinCfg() = 0;
};

}  // namespace motion::core
