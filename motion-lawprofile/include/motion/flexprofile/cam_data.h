#pragma once
// What the table laws read of the cam-table manager of synchronised motion.
// The manager implements ICamData and fills rFML_CAM_KOEFFI; the library
// only reads them. Every call takes the manager's table index (the law's
// cam id 1..255 minus 1).
#include <cstdint>

namespace motion::flexprofile {

inline constexpr unsigned kCamMaxValues = 1026;     // a[]
inline constexpr unsigned kCamMaxIntervals = 1025;  // b[], c[], d[]

// Interpolation record of one cam table: values a[i] (raw / 10^8) and, for
// tables of at most 100 points, the cubic a[i] + t b[i] + t^2 c[i] + t^3 d[i]
// of each interval.
struct rFML_CAM_KOEFFI {
  double a[kCamMaxValues];
  double b[kCamMaxIntervals];
  double c[kCamMaxIntervals];
  double d[kCamMaxIntervals];
  uint16_t pointCount;  // points at the last calculation
};

// Result of the reading calls when the table does not exist.
inline constexpr uint32_t kCamTableMissing = 0x0F000001u;

class ICamData {
public:
  virtual ~ICamData() = default;
  virtual uint32_t ulGetActTableLength(unsigned id, unsigned short* points) = 0;
  virtual uint32_t ulGetLength(unsigned id, unsigned short* bytes) = 0;
  // Raises / lowers the table's usage counter atomically; false when the
  // table does not exist or the counter does not allow it.
  virtual bool bIncrementUsageCounter(unsigned id) = 0;
  virtual bool bDecrementUsageCounter(unsigned id) = 0;
  virtual uint32_t ulGetData(unsigned id, int** raw) = 0;
  virtual uint32_t ulGetCoefficient(unsigned id, rFML_CAM_KOEFFI** record) = 0;
};

}  // namespace motion::flexprofile
