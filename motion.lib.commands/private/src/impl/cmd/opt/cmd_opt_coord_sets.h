#pragma once
// Sets and groups of sets of the system configuration as one translation
// and rotation. Writes no trace; the diagnosis names the caller's file.

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"

namespace motion::core::cmd::coord_sets {

constexpr MotionResult KERNEL_OK = 0x100000u;
constexpr MotionResult KERNEL_ERR_SET = 0xF010000Cu;

inline bool allFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Element by element: Eigen's allFinite subtracts infinity from itself,
// which raises the invalid flag.
inline bool allFinite(const Eigen::Quaterniond& q) { return allFinite({q.x(), q.y(), q.z(), q.w()}); }
inline bool allFinite(const Eigen::Vector3d& v) { return allFinite({v.x(), v.y(), v.z()}); }

// Shared by the PCS and the tool-lengths options, whose own steps call it.
template <typename Set>
[[gnu::visibility("hidden")]] void convertSetToQuaternions(const Set& set, Eigen::Vector3d& translation, Eigen::Quaterniond& rotation) {
  translation = Eigen::Vector3d(set.offsetXyz[0].value, set.offsetXyz[1].value, set.offsetXyz[2].value);
  orientation::EulerAngles angles;
  rotation = Eigen::Quaterniond::Identity();
  if (angles.initFromEulerAngles(orientation::EulerConvention::ZYZ_I, set.rotationZyz[0].value,
                                 set.rotationZyz[1].value, set.rotationZyz[2].value) == 0x00170000u) {
    rotation = angles.toOrientation().getQuaternion();
  }
}

inline OriCap determineRotCapabilities(const Eigen::Quaterniond& q) {
  if (q.w() == 1.0) {
    return OriCap::NO_ORI;
  }
  const bool x = std::fabs(q.x()) > 1e-6;
  const bool y = std::fabs(q.y()) > 1e-6;
  const bool z = std::fabs(q.z()) > 1e-6;
  const int count = int(x) + int(y) + int(z);
  if (count == 3) return OriCap::ORI_3D;
  if (count == 2) return OriCap::ORI_2D;
  if (z) return OriCap::ORI_1D_Z;
  if (y) return OriCap::ORI_1D_Y;
  if (x) return OriCap::ORI_1D_X;
  return OriCap::ORI_2D;
}

inline dia::IDia* kinDia(IObjKin* kin) {
  IObj* obj = kin != nullptr ? kin->toIObj() : nullptr;
  return obj != nullptr ? obj->getDiagnosis() : nullptr;
}

inline MotionResult refuseSet(dia::IDia* dia, const char* file, const char* text, const char* name) {
  if (dia != nullptr) {
    dia->setNewDiag(0x090F2032u, 0x0C5502E0u, file, __func__, __LINE__, text, name);
    dia->sendDiagnosis(file, __func__, __LINE__);
  }
  return KERNEL_ERR_SET;
}

// Reads a set or a group of sets and chains them: each set in the frame
// of the previous one. A set of a group that is not configured counts as
// zero (no offset, no rotation).
// 'convert' is the option's own conversion of one set.
template <typename Set, typename GetSet, typename GetGroup, typename AddAux, typename Convert>
MotionResult calcChain(const char* file, const dia::CmdSourceInfo& source, const char* name, IObjKin* kin,
                       GetSet getSet, GetGroup getGroup, AddAux addAux, Convert convert, Eigen::Vector3d& t,
                       Eigen::Quaterniond& p) {
  dia::IDia* dia = kinDia(kin);
  if (dia != nullptr) {
    dia->setCmdSourceInfo(source.type, source.name, source.number);
  }
  const std::string text = name != nullptr ? name : "";
  std::vector<std::string> sets;
  t = Eigen::Vector3d::Zero();
  p = Eigen::Quaterniond::Identity();
  if (!text.empty() && getGroup(text, sets)) {
    if (sets.empty()) {
      return refuseSet(dia, file, "%sGroup is empty. No set available.", "");
    }
    bool first = true;
    for (const std::string& setName : sets) {
      Set set;
      if (!getSet(setName, set)) {
        set = Set{};
      }
      Eigen::Vector3d s;
      Eigen::Quaterniond q;
      convert(set, s, q);
      if (first) {
        t = s;
        p = q;
        first = false;
      } else {
        t = t + p * s;
        p = p * q;
      }
      addAux(set, false);
    }
    return KERNEL_OK;
  }
  Set set;
  if (text.empty() || !getSet(text, set)) {
    return refuseSet(dia, file, "Set or group not configured: %s", text.c_str());
  }
  convert(set, t, p);
  addAux(set, true);
  return KERNEL_OK;
}

}  // namespace motion::core::cmd::coord_sets
