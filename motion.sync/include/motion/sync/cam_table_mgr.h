#pragma once
// All cam tables of the motion system in 99 fixed slots. The configuration
// side works by name under a mutex; the motion-law library reads by slot
// from the cycle without a lock. A slot's state word joins the two:
// -1 locked for editing, 0 free, n > 0 in use by n laws.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "motion/flexprofile/cam_data.h"
#include "motion/sync/cam_table.h"
#include "motion/sync/i_cam_table_mgr.h"

namespace motion::sync {

inline constexpr std::uint32_t CAM_TABLE_SLOTS = 99u;

class CamTableMgr : public ICamTableMgr, public flexprofile::ICamData {
 public:
  CamTableMgr() = default;
  ~CamTableMgr() override;
  CamTableMgr(const CamTableMgr&) = delete;
  CamTableMgr& operator=(const CamTableMgr&) = delete;

  std::vector<std::string> getCamTableNames() const override;
  std::uint32_t getCamTable(const std::string& name, CamTableUserData& out) const override;
  std::uint32_t setCamTable(const std::string& name, const CamTableUserData& in) override;
  std::uint32_t removeCamTable(const std::string& name) override;
  std::uint32_t addCamTable(const std::string& name) override;
  std::uint32_t setCamTableSize(const std::string& name, const unsigned int& size) override;
  void clearCamTables() override;
  std::uint32_t camTablesAvailable() override;
  bool getIdForName(const std::string& name, unsigned int& id) const override;
  bool camTableEditable(const std::string& name) override;
  bool getDirtyFlag() const override;
  void clearDirtyFlag() override;
  void setDirtyFlag() override;
  void copyAllCamTablesFrom(const ICamTableMgr& source) override;

  // ICamData: index = cam id - 1; an index beyond the slots or an empty
  // slot answers flexprofile::kCamTableMissing (false for the counters).
  std::uint32_t ulGetActTableLength(unsigned index, unsigned short* points) override;
  std::uint32_t ulGetLength(unsigned index, unsigned short* bytes) override;
  bool bIncrementUsageCounter(unsigned index) override;
  bool bDecrementUsageCounter(unsigned index) override;
  std::uint32_t ulGetData(unsigned index, int** raw) override;
  std::uint32_t ulGetCoefficient(unsigned index, flexprofile::rFML_CAM_KOEFFI** record) override;

  bool getCamIndexByName(const std::string& name, unsigned int& index) const;
  static unsigned int convertIndexToId(unsigned int index) { return index + 1; }
  static unsigned int convertIdToIndex(unsigned int id) { return id; }
  bool lockForEdit(unsigned int index);
  bool releaseAfterEdit(unsigned int index);

 private:
  struct CamTableObj {
    std::shared_ptr<CamTable> m_table;         // configuration side, under m_mutex
    std::atomic<CamTable*> m_live{nullptr};    // what the cycle reads
    std::atomic<std::int32_t> m_state{0};
  };

  [[gnu::visibility("hidden")]] bool findLocked(const std::string& name, unsigned int& index) const;
  CamTable* live(unsigned index) const;
  [[gnu::visibility("hidden")]] void fillSlotLocked(unsigned index, const std::string& name);
  // Empties a slot taken with lockForEdit; the table is released last.
  [[gnu::visibility("hidden")]] void dropSlotLocked(unsigned index);

  mutable std::mutex m_mutex;
  std::array<CamTableObj, CAM_TABLE_SLOTS> m_camTables;
  std::atomic<std::uint32_t> m_available{0};
  std::atomic<bool> m_dirty{false};
};

}  // namespace motion::sync
