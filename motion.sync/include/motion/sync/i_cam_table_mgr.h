#pragma once
// The name-based face of the cam table manager, for the configuration side.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/sync/cam_table.h"

namespace motion::sync {

class ICamTableMgr {
 public:
  virtual ~ICamTableMgr() = default;
  virtual std::vector<std::string> getCamTableNames() const = 0;
  virtual std::uint32_t getCamTable(const std::string& name, CamTableUserData& out) const = 0;
  virtual std::uint32_t setCamTable(const std::string& name, const CamTableUserData& in) = 0;
  virtual std::uint32_t removeCamTable(const std::string& name) = 0;
  virtual std::uint32_t addCamTable(const std::string& name) = 0;
  virtual std::uint32_t setCamTableSize(const std::string& name, const unsigned int& size) = 0;
  virtual void clearCamTables() = 0;
  virtual std::uint32_t camTablesAvailable() = 0;
  virtual bool getIdForName(const std::string& name, unsigned int& id) const = 0;
  virtual bool camTableEditable(const std::string& name) = 0;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual void setDirtyFlag() = 0;
  virtual void copyAllCamTablesFrom(const ICamTableMgr& source) = 0;
};

}  // namespace motion::sync
