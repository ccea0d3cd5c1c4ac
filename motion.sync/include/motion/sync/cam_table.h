#pragma once
// One cam table (a point table on the data layer): the configured points
// and the coefficient record the motion-law library reads by pointer.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/flexprofile/cam_data.h"

namespace motion::sync {

inline constexpr std::uint32_t CAM_TABLE_OK = 0x00210000u;
inline constexpr std::uint32_t CAM_TABLE_FAILED = 0xF0210001u;
// The record holds 1026 values; the point-table configuration allows 1024.
inline constexpr std::uint32_t CAM_TABLE_MAX_POINTS = 1024u;

struct CamTableUserData {
  std::vector<std::int32_t> points;  // 1e-8 of the normalised slave range
  std::uint32_t interpolationType = 0;
  std::string text;
};

// The manager's full record of one table.
struct CamTableCfg {
  std::string name;
  std::uint32_t size = CAM_TABLE_MAX_POINTS;
  CamTableUserData userData;
  flexprofile::rFML_CAM_KOEFFI coefficients{};
};

class CamTable {
 public:
  explicit CamTable(const std::string& name);
  virtual ~CamTable() = default;
  CamTable(const CamTable&) = delete;
  CamTable& operator=(const CamTable&) = delete;

  virtual std::uint32_t getCamTableUserData(CamTableUserData& out) const;
  // More than CAM_TABLE_MAX_POINTS points: CAM_TABLE_FAILED, nothing changed.
  virtual std::uint32_t setCamTableUserData(const CamTableUserData& in);
  virtual std::uint32_t setCamTableSize(const unsigned int& size);
  virtual const std::string& getName() const;
  virtual std::uint32_t getActTableLength(std::uint16_t* out);
  virtual std::uint32_t getLength(std::uint16_t* out);
  virtual std::uint32_t getData(std::int32_t** out);
  virtual std::uint32_t getCoefficient(flexprofile::rFML_CAM_KOEFFI** out);

  std::uint32_t getLengthCount(std::uint16_t* out) const;
  std::uint32_t calculateCoefficients();

 private:
  std::string m_name;
  CamTableUserData m_userData;
  flexprofile::rFML_CAM_KOEFFI m_coefficients{};
};

}  // namespace motion::sync
