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

// Appends while the text is at most 69 characters long; the buffer holds
// what one more entry can add.
void appendEntry(char* text, size_t size, const char* meaning, int16_t attribute, double value) {
  const size_t len = std::strlen(text);
  if (len > 69) return;
  if (attribute != 0)
    std::snprintf(text + len, size - len, "%s%s[%s]=%f", len == 0 ? "" : ", ", meaning, attributeName(attribute),
                  value);
  else
    std::snprintf(text + len, size - len, "%s%s=%f", len == 0 ? "" : ", ", meaning, value);
}

}  // namespace

bool kinPoseConvert(const uint8_t* target, PoseData& out) {
  out.count = 0;
  out.text[0] = 0;
  const uint16_t n = std::min<uint16_t>(rd<uint16_t>(target, 400), 25);
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* e = target + 16u * i;
    const double value = rd<double>(e, 0);
    if (!finiteValue(value)) return false;
    const int16_t meaning = rd<int16_t>(e, 8);
    out.pairs[i].value = value;
    const int16_t attribute = rd<int16_t>(e, 10);
    out.pairs[i].meaning = static_cast<uint16_t>(meaning);
    out.pairs[i].attribute = static_cast<uint16_t>(attribute);
    char buf[16];
    appendEntry(out.text, sizeof out.text, poseMeaning(meaning, buf, sizeof buf), attribute, value);
  }
  out.count = n;
  return true;
}

bool circleDataConvert(const uint8_t* circle, CircleData& out) {
  out.count = 0;
  out.text[0] = 0;
  const uint16_t n = std::min<uint16_t>(rd<uint16_t>(circle, 128), 8);
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* e = circle + 16u * i;
    const double value = rd<double>(e, 0);
    if (!finiteValue(value)) return false;
    const int16_t meaning = rd<int16_t>(e, 8), attribute = rd<int16_t>(e, 10);
    out.pairs[i].value = value;
    out.pairs[i].meaning = static_cast<uint16_t>(meaning);
    out.pairs[i].attribute = static_cast<uint16_t>(attribute);
    appendEntry(out.text, sizeof out.text, circleMeaning(meaning), attribute, value);
  }
  out.count = n;
  return true;
}

}  // namespace plc::cmp::motion
