// Pose targets and circle data of the PLC's records into the kernel's
// pairs, with the short text of the trace lines.
#include <algorithm>
#include <cstdio>

#include "ml_functions.h"

namespace plc::cmp::motion {
namespace {

const char* circleMeaning(int16_t m) {
  static const char* const names[] = {"RADIUS", "CP_X", "CP_Y", "CP_Z", "IP_X", "IP_Y", "IP_Z", "REV", "UNDEF"};
  return m >= 0 && m <= 8 ? names[m] : "Unknown meaning";
}

const char* poseMeaning(int16_t m, char* buf, size_t size) {
  static const char* const euler[] = {"EUL1_ZYZ_I", "EUL2_ZYZ_I", "EUL3_ZYZ_I", "EUL1_XYZ_E", "EUL2_XYZ_E",
                                      "EUL3_XYZ_E", "EUL1_ZYX_E", "EUL2_ZYX_E", "EUL3_ZYX_E", "OX",
                                      "OY",         "OZ",         "QX",         "QY",         "QZ",
                                      "QW",         "AAX",        "AAY",        "AAZ",        "AAA"};
  if (m == 0) return "X";
  if (m == 1) return "Y";
  if (m == 2) return "Z";
  if (m >= 3 && m <= 18) {
    std::snprintf(buf, size, "AX%d", m - 2);
    return buf;
  }
  if (m >= 19 && m <= 38) return euler[m - 19];
  if (m >= 39 && m <= 54) {
    std::snprintf(buf, size, "JT_HINT%d", m - 38);
    return buf;
  }
  if (m == 55) return "UNDEF";
  return "Unknown meaning";
}

const char* attributeName(int16_t a) {
  static const char* const names[] = {"", "INCR_VALUE", "ABS_VALUE", "SHORT_WAY", "POS_ROT_DIR", "NEG_ROT_DIR"};
  return a >= 0 && a <= 5 ? names[a] : "Unknown additional attribute";
}

// Appends while the text is at most 69 characters long.
void appendEntry(std::string& text, const char* meaning, int16_t attribute, double value) {
  if (text.size() > 69) return;
  if (!text.empty()) text += ", ";
  text += meaning;
  if (attribute != 0) {
    text += "[";
    text += attributeName(attribute);
    text += "]";
  }
  char number[400];
  std::snprintf(number, sizeof number, "=%f", value);
  text += number;
}

}  // namespace

namespace CmdHelper {

bool kinPoseConvert(const tagML_KinMotionCmdTarget& target, std::vector<MovCmdKinPosePair>& pairs,
                    std::string& text) {
  pairs.clear();
  text.clear();
  text.reserve(50);
  const uint16_t n = std::min<uint16_t>(target.count, 25);
  for (uint16_t i = 0; i < n; ++i) {
    const tagML_KinMotionCmdEntry& e = target.entries[i];
    if (!finiteValue(e.value)) {
      pairs.clear();
      return false;
    }
    MovCmdKinPosePair pair{};
    pair.value = e.value;
    pair.meaning = static_cast<uint16_t>(e.meaning);
    pair.attribute = static_cast<uint16_t>(e.attribute);
    pairs.push_back(pair);
    char buf[16];
    appendEntry(text, poseMeaning(e.meaning, buf, sizeof buf), e.attribute, e.value);
  }
  return true;
}

bool circleDataConvert(const tagML_KinMotionCmdCircle& circle, std::vector<MovCmdCircleDataPair>& pairs,
                       std::string& text) {
  pairs.clear();
  text.clear();
  text.reserve(50);
  const uint16_t n = std::min<uint16_t>(circle.count, 8);
  for (uint16_t i = 0; i < n; ++i) {
    const tagML_KinMotionCmdEntry& e = circle.entries[i];
    if (!finiteValue(e.value)) {
      pairs.clear();
      return false;
    }
    MovCmdCircleDataPair pair{};
    pair.value = e.value;
    pair.meaning = static_cast<uint16_t>(e.meaning);
    pair.attribute = static_cast<uint16_t>(e.attribute);
    pairs.push_back(pair);
    appendEntry(text, circleMeaning(e.meaning), e.attribute, e.value);
  }
  return true;
}

}  // namespace CmdHelper
}  // namespace plc::cmp::motion
