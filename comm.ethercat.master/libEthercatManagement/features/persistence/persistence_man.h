/*
 * Declares the request getters and the directory operations as virtual methods of one feature
 * class, which holds no data of its own and reaches the persistence helper through the manager
 * data. A caller typically reads the phase first and then picks the operation and the path.
 */
#pragma once
// Configuration archive requests: reads the request (phase, path, id) and
// moves the bundle's directories between an archive and the active
// configuration through the persistence service.

#include <cstdint>
#include <string>

#include "comm/datalayer/variant.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

// NONE stands for a request without a readable phase and OTHER for a phase text that is not known,
// so a switch over the phase has to handle both.
enum ePersistencePhase : uint32_t {
  ePersistencePhase_NONE = 0,
  ePersistencePhase_OTHER = 1,
  ePersistencePhase_QUERY = 2,
  ePersistencePhase_PREPARE = 3,
  ePersistencePhase_LOAD = 4,
  ePersistencePhase_VALIDATE = 5,
  ePersistencePhase_ACTIVATE = 6,
  ePersistencePhase_ABORT = 7,
  ePersistencePhase_SAVE = 8
};

class PersistenceMan : public FeatureManBase {
 public:
  explicit PersistenceMan(ManagerData** managerData) : FeatureManBase(managerData) {}
  ~PersistenceMan() override { m_u32Status = CEM_STATUS_DESTROYED; }

  virtual uint32_t u32SaveDirectoryToConfigurationArchive(const comm::datalayer::Variant& request,
                                                          const std::string& dir, const std::string& local);
  // The two names are in the opposite order to the save method: here the target local comes first,
  // then dir. Both are strings, so a swap compiles without a warning.
  virtual uint32_t u32LoadDirectoryFromConfigurationArchive(const comm::datalayer::Variant& request,
                                                            const std::string& local, const std::string& dir);
  virtual uint32_t u32DeleteDirectoryInConfigurationArchive(const comm::datalayer::Variant& request,
                                                            const std::string& dir);
  virtual ePersistencePhase eGetPersistencePhase(const comm::datalayer::Variant& request);
  virtual uint32_t u32GetPersistenceId(const comm::datalayer::Variant& request, std::string& id);
  virtual uint32_t u32GetPersistencePath(const comm::datalayer::Variant& request, std::string& path);
  virtual uint32_t u32ResetDirectoryInActiveConfiguration(const std::string& local);

 private:
  // The archive's directory exists (true when the service cannot tell).
  [[gnu::visibility("hidden")]] bool boArchiveHasDirectory(const comm::datalayer::Variant& request, const std::string& dir);
};

}  // namespace comm::ethercat::master
