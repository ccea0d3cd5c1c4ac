#pragma once
// Shared records of flex profiles: the diagnosis record passed through
// failing operations, the access state of a group and a group's content.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/unit.h"
#include "motion/flexprofile/fml_types.h"

namespace motion::sync {

// Filled by the failing operation; message of at most 255 characters.
struct DiagDataRT {
  // Only the text's end is set: the text is read as a terminated text, and
  // the flex steps make one of these in every run.
  DiagDataRT() { message[0] = '\0'; }
  std::uint32_t mainDiag = 0;
  std::uint32_t detailDiag = 0;
  char message[256];

  void clear() {
    mainDiag = 0;
    detailDiag = 0;
    message[0] = '\0';
  }
  void setMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

namespace data {
enum FlexProfileAccess : std::uint32_t {
  LOCKED_FOR_EDIT = 0,
  LOCKED_FOR_RUN = 1,
  UNVALIDATED = 2,
  IN_VALIDATION = 3,
  VALID = 4,
  INVALID = 5,
};
[[gnu::visibility("hidden")]] const char* flexProfileAccessText(std::uint32_t state);
}  // namespace data

using FlexProfileSegmentLawType = std::uint32_t;  // 0..38 motion laws, 39 point table
inline constexpr FlexProfileSegmentLawType FLEX_LAW_POINT_TABLE = 39;

struct FlexprofileSegmentAddData {
  std::string pointTableName;
  std::string segmentText;
  FlexProfileSegmentLawType law = 0;
};

struct FlexprofileEventAddData {
  std::uint32_t eventTag = 0;
  std::string eventText;
};

struct FlexprofileGroupUnitsData {
  motion::core::Unit masterPosUnit = static_cast<motion::core::Unit>(23);   // deg
  motion::core::Unit masterVelUnit = static_cast<motion::core::Unit>(63);   // deg/s
  motion::core::Unit slavePosUnit = static_cast<motion::core::Unit>(23);    // deg
  motion::core::Unit slaveVelUnit = static_cast<motion::core::Unit>(63);    // deg/s
  motion::core::Unit slaveAccUnit = static_cast<motion::core::Unit>(98);    // deg/s^2
  motion::core::Unit slaveJerkUnit = static_cast<motion::core::Unit>(132);  // deg/s^3
  bool checkUnits = false;
};

// A masterPosUnit of "no unit" marks units data that is not stored.
inline constexpr std::uint32_t FLEX_UNIT_NONE = 193;

struct FlexprofileSegmentsData {
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> segmentAddData;
};

struct FlexprofileEventsData {
  std::vector<::FML_EventDescriptor> events;
  std::vector<FlexprofileEventAddData> eventAddData;
};

struct FlexprofileGroupData {
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> segmentAddData;
  std::vector<::FML_EventDescriptor> events;
  std::vector<FlexprofileEventAddData> eventAddData;
  double masterAxisRefVel = 1.0;
  std::string curveSmithProfileData;
  FlexprofileGroupUnitsData units;
};

namespace flex_result {
inline constexpr std::uint32_t OK = 0x00990000u;
inline constexpr std::uint32_t GROUP_INVALID = 0xF0990007u;
inline constexpr std::uint32_t REF_VEL = 0xF099000Au;
inline constexpr std::uint32_t SEGMENT_COUNT = 0xF099000Bu;
inline constexpr std::uint32_t EVENT_COUNT = 0xF099000Cu;
inline constexpr std::uint32_t UNITS = 0xF099000Du;
inline constexpr std::uint32_t FAILED = 0xF099FFFFu;
inline bool failed(std::uint32_t result) { return static_cast<std::int32_t>(result) < 0; }
}  // namespace flex_result

inline constexpr unsigned FLEX_MAX_GROUPS = 4;
inline constexpr unsigned FLEX_MAX_SEGMENTS = 64;
inline constexpr unsigned FLEX_MAX_EVENTS = 64;

}  // namespace motion::sync
