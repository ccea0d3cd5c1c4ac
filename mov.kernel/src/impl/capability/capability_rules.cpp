// The rules that evaluate an axis' and a kinematics' capabilities and the
// extension checks, and the table they fill. Kept apart so that tests reach
// the evaluation without the library exporting it.

#include <cstdio>
#include <string>

#include "motion/core/capability/capability_mgr.h"
#include "motion/core/debug_trace.h"

namespace motion::core {

namespace {

// Lets default entries be returned without allocating or touching a reference to the table; the
// deleter does nothing because the error is not owned here.
const std::shared_ptr<const CapabilityError> kDefaultShared(&defaultCapabilityError(), [](const CapabilityError*) {});

// The nested list stays empty; setKinCapabilityFromDiagnosis fills it for kinematics.
CapabilityError makeError(std::uint32_t main, std::uint32_t detail, std::string text, std::string addInfo = {}) {
  CapabilityError e;
  e.mainCode = main;
  e.detailedCode = detail;
  e.description = std::move(text);
  e.addInfo = std::move(addInfo);
  return e;
}
}  // namespace

// An entry has three states: default error (not evaluated), null error (present) and an error of
// its own (missing). Starting with the default makes each number that no rule touches read as
// unknown rather than as present.
CapabilityTable::CapabilityTable() {
  for (auto& e : m_entries) {
    e.error = &defaultCapabilityError();
  }
}

// Does not check the index, so callers must keep it below CAPABILITY_TABLE_SIZE. Entries may be
// written until the table is published; after that readers use it without a lock.
void CapabilityTable::setPresent(std::uint32_t index, std::uint64_t value) {
  Entry& e = m_entries[index];
  e.owned.reset();
  e.error = nullptr;
  e.value = value;
}

void CapabilityTable::setMissing(std::uint32_t index, CapabilityError error) {
  Entry& e = m_entries[index];
  // The entry owns the error on the heap and the plain pointer refers to it, so both have to be
  // set together.
  e.owned = std::make_unique<CapabilityError>(std::move(error));
  e.error = e.owned.get();
  e.value = 0;
}

// self must be the pointer that owns this very table, since a returned error may prolong its life.
CapabilityRead CapabilityTable::read(const std::shared_ptr<const CapabilityTable>& self, std::uint32_t index) const {
  const Entry& e = m_entries[index];
  CapabilityRead r;
  r.value = e.value;
  if (e.error == nullptr) {
    // Compared by address, not by content: an error that merely looks like the default is still
    // handed out as the entry's own.
    r.error = nullptr;
  } else if (e.error == &defaultCapabilityError()) {
    r.error = kDefaultShared;
  } else {
    // Shares ownership with the table but points at the error inside it. A client can thus keep
    // the error after a new table has been published.
    r.error = std::shared_ptr<const CapabilityError>(self, e.error);  // keeps the table alive
  }
  return r;
}

// Runs the extension checks on an object and enters their answers. A nonzero value makes the
// capability present with that value; 0 makes it missing with the error that the check filled in.
template <typename Obj>
bool CapabilityMgr::checkExternalCapabilities(CapabilityTable& table,
                                              const std::vector<ExtCapabilityInfoInternal<Obj>>& checks,
                                              Obj* object, std::uint32_t base) {
  bool result = true;
  for (const auto& c : checks) {
    // An unregistered check leaves its record behind with an empty callback, which would throw if
    // called.
    if (!c.check) {
      continue;
    }
    const std::uint32_t index = c.capability - base;
    std::uint64_t value = 0;
    CapabilityError err;
    // The call stands left of the &&, so a check is run even after an earlier one has failed.
    result = c.check(c.capability, object, value, err) && result;
    if (result && index < CAPABILITY_TABLE_SIZE) {
      if (value != 0) {
        table.setPresent(index, value);
      } else {
        table.setMissing(index, err);
      }
    }
  }
  return result;
}

// The template body is visible in this source alone. These instantiations let other sources link
// to it, such as SysCapabilityMgr::init, which needs the one for ISystem.
template bool CapabilityMgr::checkExternalCapabilities<IObjAxs>(CapabilityTable&, const std::vector<ExtAxsCapabilityInfoInternal>&, IObjAxs*, std::uint32_t);
template bool CapabilityMgr::checkExternalCapabilities<IObjKin>(CapabilityTable&, const std::vector<ExtKinCapabilityInfoInternal>&, IObjKin*, std::uint32_t);
template bool CapabilityMgr::checkExternalCapabilities<ISystem>(CapabilityTable&, const std::vector<ExtSysCapabilityInfoInternal>&, ISystem*, std::uint32_t);

// --- axis capabilities ---

namespace {

// Picks the detail code by operating mode and by the result of the support query. Mode 1 with
// result 3 is row 1, last column, giving 0x0C550184. A result above 4 gives 0.
std::uint32_t opModeDetail(std::uint32_t mode, std::uint32_t result) {
  // Rows: velocity, position, torque; columns: results 0/1/4, 2, 3.
  static const std::uint32_t kCodes[3][3] = {{0x0C550170, 0x0C550174, 0x0C550171},
                                             {0x0C550183, 0x0C550185, 0x0C550184},
                                             {0x0C550187, 0x0C550188, 0x0C550189}};
  // Rows are not in mode order: 2 is the first, 1 the second, and each other mode falls into the
  // torque row.
  const std::uint32_t row = mode == 2 ? 0 : (mode == 1 ? 1 : 2);
  switch (result) {
    case 0:
    case 1:
    case 4:
      return kCodes[row][0];
    case 2:
      return kCodes[row][1];
    case 3:
      return kCodes[row][2];
    default:
      return 0;
  }
}

std::uint32_t actualDetail(std::uint32_t result) {
  switch (result) {
    case 1:
      return 0x0C550246;
    case 2:
      return 0x0C550241;
    case 3:
      return 0x0C550242;
    case 4:
      return 0x0C550240;
    case 5:
      return 0x0C550243;
    // Catches 0 as well as results above 5.
    default:
      return 0x0C550248;
  }
}

// Fills one table entry per call for the category of the axis. In drive, encoder and mover an
// unsupported capability is a normal outcome: it is entered as missing and the method returns
// true. False means that the number is unknown or that the device could not be read, and evaluate
// passes this on. The members refer to objects of evaluate and must not outlive that call.
struct AxisRules {
  IAxsCapabilitySource& axis;
  CapabilityTable& table;
  // When false, no profile may be asked and drive capabilities are mostly taken as supported.
  bool askProfile;

  // Enters whether the axis delivers one kind of actual value: 0 position, 1 velocity, 2
  // acceleration, 3 torque. Without a profile to ask, torque alone is entered as missing.
  void actualData(std::uint32_t cap, std::uint32_t kind) {
    if (!askProfile) {
      if (cap == AXS_CAP_ACTUAL_TORQUE) {
        table.setMissing(cap, makeError(0x090A0023, 0x0C550246, "Actual torque is not supported for virtual axis"));
      } else {
        table.setPresent(cap, 1);
      }
      return;
    }
    std::uint32_t result = 0;
    std::string addInfo;
    if (axis.actualDataSupported(kind, result, addInfo)) {
      table.setPresent(cap, 1);
    } else {
      // The kind is part of the main code: a missing velocity, kind 1, gives 0x090A0021.
      table.setMissing(cap, makeError(0x090A0020 + kind, actualDetail(result), addInfo));
    }
  }

  // Depends on the entry for the actual position being filled already. evaluate goes through the
  // numbers in ascending order, so the position has to keep a lower number than the extrapolation.
  // The configuration is looked at first and decides which reason is reported.
  void extrapolation() {
    if (!axis.extrapolationEnabled()) {
      table.setMissing(AXS_CAP_EXTRAPOLATED_ACTUAL,
                       makeError(0x090A0024, 0x0C550249, "Extrapolation disabled in configuration"));
    } else if (table.value(AXS_CAP_ACTUAL_POSITION) == 0) {
      table.setMissing(AXS_CAP_EXTRAPOLATED_ACTUAL,
                       makeError(0x090A0024, 0x0C550244, "No actual position available"));
    } else {
      table.setPresent(AXS_CAP_EXTRAPOLATED_ACTUAL, 1);
    }
  }

  // Evaluates a drive axis. Most answers come from the axis profile if askProfile is set and are
  // assumed to be yes otherwise.
  bool drive(std::uint32_t cap) {
    switch (cap) {
      case AXS_CAP_OPMODE_VELOCITY:
      case AXS_CAP_OPMODE_POSITION:
      case AXS_CAP_OPMODE_TORQUE: {
        // Translates the capability into the mode number that opModeSupported and opModeDetail
        // both expect.
        const std::uint32_t mode = cap == AXS_CAP_OPMODE_VELOCITY ? 2 : (cap == AXS_CAP_OPMODE_POSITION ? 1 : 3);
        std::uint32_t result = 0;
        std::string addInfo;
        // Without a profile the left side is true and the axis is not queried at all.
        if (!askProfile || axis.opModeSupported(mode, result, addInfo)) {
          table.setPresent(cap, 1);
        } else {
          if (mode == 2) {
            MOV_TRACE_MSG("Axis %s does not support opMode velocity; result %u; addInfo \"%s\"",
                          axis.getName().c_str(), result, addInfo.c_str());
          } else if (mode == 1) {
            MOV_TRACE_MSG("Axis %s does not support opMode position; result %u; addInfo '%s'",
                          axis.getName().c_str(), result, addInfo.c_str());
          } else {
            MOV_TRACE_MSG("Axis %s does not support opMode torque; result %u; addInfo \"%s\"",
                          axis.getName().c_str(), result, addInfo.c_str());
          }
          table.setMissing(cap, makeError(0, opModeDetail(mode, result), addInfo));
        }
        return true;
      }
      case AXS_CAP_HOMING:
      case AXS_CAP_INTERPOLATION:
        table.setPresent(cap, 1);
        return true;
      case AXS_CAP_NON_MODULO:
      case AXS_CAP_MODULO: {
        if (!askProfile) {
          table.setPresent(cap, 1);
          return true;
        }
        // Format 0 means non-modulo, 1 modulo and 2 both. Format 2 therefore satisfies both
        // capabilities, while 0 and 1 satisfy one each and other values neither.
        std::int32_t format = -1;
        std::uint32_t result = 0;
        // A failed read says nothing about the capability, so the entry keeps its default error, a
        // diagnosis is sent and the evaluation as a whole reports false.
        if (!axis.getDevicePosFormat(format, result)) {
          MOV_TRACE_ERR("fail to get position data format from device address: %u , corresponding profile is %s",
                        axis.deviceAddress(), axis.profileName().c_str());
          // The text needs 48 characters and the terminator, so it fits without being cut.
          char text[64];
          std::snprintf(text, sizeof text, "error result of getDevicePosFormat(): 0x%08X", result);
          axis.sendDiagnosis(0x090F2000, 0x0C550102, axis.modelNodeAddress(), text);
          return false;
        }
        const bool ok = cap == AXS_CAP_NON_MODULO ? (format == 0 || format == 2) : (format == 1 || format == 2);
        if (ok) {
          table.setPresent(cap, 1);
        } else {
          const char* fmt = format == 0 ? "NON-MODULO" : (format == 1 ? "MODULO" : "UNKNOWN");
          MOV_TRACE_MSG("Axis %s not supports/expectes %s; device is configured for %s (%d)", axis.getName().c_str(),
                        cap == AXS_CAP_NON_MODULO ? "NON-MODULO" : "MODULO", fmt, format);
          table.setMissing(cap, makeError(0x090F0051, 0x0C56024B, std::string("Device is configured for ") + fmt));
        }
        return true;
      }
      case AXS_CAP_LINEAR:
      case AXS_CAP_ROTATIONAL: {
        if (!askProfile) {
          table.setPresent(cap, 1);
          return true;
        }
        // Scaling is asked for separately in velocity and position mode, so the answer depends on
        // the mode that is selected now.
        const bool vel = axis.velocityModeSelected();
        const std::int32_t type = axis.getScalingType(vel);
        // Type 1, percentage, fits neither capability and leaves both linear and rotational
        // missing.
        const bool ok = cap == AXS_CAP_LINEAR ? type == 2 : type == 0;
        if (ok) {
          table.setPresent(cap, 1);
        } else {
          const char* name = type == 0 ? "ROTARY" : (type == 1 ? "PERCENTAGE" : (type == 2 ? "LINEAR" : "UNDEFINED"));
          MOV_TRACE_MSG("Axis %s not supports/expectes %s; device is configured for %s (%d) in %s",
                        axis.getName().c_str(), cap == AXS_CAP_LINEAR ? "linear" : "rotational", name, type,
                        vel ? "velocity mode" : "position mode");
          // Types outside 0 to 2 get their own detail code: type 1 gives 0x0C560241, type 5 gives
          // 0x0C560200.
          table.setMissing(cap, makeError(0x090F0051, type < 0 || type > 2 ? 0x0C560200 : 0x0C560241,
                                          std::string("Device configured as ") + name));
        }
        return true;
      }
      case AXS_CAP_ACTUAL_POSITION:
        actualData(cap, 0);
        return true;
      case AXS_CAP_ACTUAL_VELOCITY:
        actualData(cap, 1);
        return true;
      case AXS_CAP_ACTUAL_ACCELERATION:
        actualData(cap, 2);
        return true;
      case AXS_CAP_ACTUAL_TORQUE:
        actualData(cap, 3);
        return true;
      case AXS_CAP_EXTRAPOLATED_ACTUAL:
        extrapolation();
        return true;
      case AXS_CAP_DEVICE_ERROR_CODE:
        // Asks for the adapter itself and not askProfile, so the answer does not change when the
        // profile is ignored or not connected.
        if (!axis.hasProfileAdapter()) {
          // A value of -1 in the next test stands for an error code that is not mapped, not for an
          // error of the device.
          table.setMissing(cap, makeError(0, 0x0C550248, "There is no device error code for non real axis."));
        } else if (axis.deviceErrorCode() == -1) {
          table.setMissing(cap,
                           makeError(0, 0x0C550240, "Check if you mapped the device error code in the axis profile."));
        } else {
          table.setPresent(cap, 1);
        }
        return true;
      case AXS_CAP_OPMODE_CYCLIC: {
        std::uint32_t result = 0;
        std::string addInfo;
        if (!askProfile || axis.functionSupported(0, result, addInfo)) {
          table.setPresent(cap, 1);
        } else {
          MOV_TRACE_MSG("Axis %s does not support cyclic opMode; result %u; addInfo \"%s\"", axis.getName().c_str(),
                        result, addInfo.c_str());
          // Results 1 and 2 share 0x0C550175, 3 gives 0x0C550176, and 0 and those above 3 give
          // 0x0C550177.
          const std::uint32_t d = result == 0 ? 0x0C550177 : (result <= 2 ? 0x0C550175 : (result == 3 ? 0x0C550176 : 0x0C550177));
          table.setMissing(cap, makeError(0, d, addInfo));
        }
        return true;
      }
      default:
        MOV_TRACE_ERR("Unexpected function in axis capability check: 0x%x", cap);
        return false;
    }
  }

  // Evaluates an encoder axis, where most answers follow from the category. The case labels are
  // the same numbers that index the table and that drive names by constants.
  bool encoder(std::uint32_t cap) {
    switch (cap) {
      // Entry 9 is set without asking the axis, whereas 8, 10 and 13 go through actualData and
      // depend on the profile.
      case 3: case 4: case 5: case 6: case 7: case 9:
        table.setPresent(cap, 1);
        return true;
      case 8:
        actualData(cap, 0);
        return true;
      case 10:
        actualData(cap, 2);
        return true;
      case 13:
        actualData(cap, 3);
        return true;
      case 11:
        // Comes out as missing if entry 8 was found missing before, with the position given as the
        // reason.
        extrapolation();
        return true;
      case 0:
        table.setMissing(cap, makeError(0x090F0081, 0x0C550361, "OpMode Velocity does not supported in encoder axis"));
        return true;
      case 1:
        table.setMissing(cap, makeError(0x090F0081, 0x0C550360, "OpMode Position does not supported in encoder axis"));
        return true;
      case 2:
        table.setMissing(cap, makeError(0x090F0081, 0x0C550362, "OpMode Torque not supported in encoder axis"));
        return true;
      case 12:
        table.setMissing(cap, makeError(0x090F0081, 0x0C550273, "Interpolation not supported in encoder axis"));
        return true;
      case 14:
        table.setMissing(cap,
                         makeError(0x090F0081, 0x0C550272, "Device error code does not supported in encoder axis"));
        return true;
      case 15:
        table.setMissing(cap, makeError(0x090F0081, 0x0C550361, "OpMode cyclic not supported in encoder axis"));
        return true;
      default:
        MOV_TRACE_ERR("Unexpected function in axis capability check: 0x%x", cap);
        return false;
    }
  }

  // Evaluates a mover axis. askProfile plays no part here: apart from extrapolation the answers
  // are fixed by the category.
  bool mover(std::uint32_t cap) {
    switch (cap) {
      case 1: case 4: case 5: case 6: case 8: case 12: case 14:
        table.setPresent(cap, 1);
        return true;
      case 11:
        // Entry 8 is set present for movers earlier in the same pass, which leaves the
        // configuration switch to decide.
        extrapolation();
        return true;
      case 0:
        table.setMissing(cap, makeError(0x090A0021, 0x0C550247, "OpMode Velocity is not supported by mover axis"));
        return true;
      case 2:
        table.setMissing(cap, makeError(0x090A0023, 0x0C550247, "OpMode Torque is not supported by mover axis"));
        return true;
      case 3:
        table.setMissing(cap, makeError(0x090F2063, 0x0C550247, "Homing is not supported by mover axis"));
        return true;
      case 7:
        table.setMissing(cap, makeError(0x090F0051, 0x0C550246, "Rotation axis type is not supported by mover axis"));
        return true;
      case 9:
        table.setMissing(cap, makeError(0x090A0021, 0x0C550246, "Actual velocity is not supported by mover axis"));
        return true;
      case 10:
        table.setMissing(cap,
                         makeError(0x090A0022, 0x0C550246, "Actual acceleration is not supported by mover axis"));
        return true;
      case 13:
        table.setMissing(cap, makeError(0x090A0023, 0x0C550246, "Actual torque is not supported by mover axis"));
        return true;
      case 15:
        table.setMissing(cap, makeError(0x090A0021, 0x0C550247, "OpMode cyclic not supported by mover axis"));
        return true;
      default:
        MOV_TRACE_ERR("Unexpected function in axis capability check: 0x%x", cap);
        return false;
    }
  }
};

}  // namespace

// Rebuilds the whole table and publishes it once at the end, so readers do not see a half-filled
// one. The result is false if a rule or an extension check failed, but the table is published in
// that case too.
bool AxsCapabilityMgr::evaluate(IAxsCapabilitySource& axis, bool ignoreAxisProfile) {
  auto table = std::make_shared<CapabilityTable>();
  const std::string category = axis.getCategory();
  // The profile is asked if the caller does not rule it out, an adapter exists and it is
  // connected.
  const bool askProfile = !ignoreAxisProfile && axis.hasProfileAdapter() && axis.profileConnected();
  AxisRules rules{axis, *table, askProfile};
  bool result = true;
  // The ascending order matters, as extrapolation reads the position entry set earlier in the
  // loop.
  for (std::uint32_t cap = 0; cap < AXS_CAP_KERNEL_COUNT; ++cap) {
    if (category == "DRIVEAXS") {
      // The rule stands left of the &&, so the remaining capabilities are evaluated after a
      // failure.
      result = rules.drive(cap) && result;
    } else if (category == "ENCODERAXS") {
      result = rules.encoder(cap) && result;
    } else if (category == "MOVERAXS") {
      result = rules.mover(cap) && result;
    } else {
      MOV_TRACE_ERR("Unexpected axis category: %s in axis capability check, not available or not implemented",
                    category.c_str());
      // Reached on the first pass, before a rule has run: the published table holds default errors
      // alone, which also drops the answers of an earlier evaluation. Extension checks are
      // skipped.
      publish(std::move(table));
      return false;
    }
  }
  if (const CapabilityExtMgr* ext = m_ext.load(std::memory_order_acquire)) {
    // Runs after the kernel rules. The base is 0, as axis numbers index the table directly.
    result = checkExternalCapabilities(*table, ext->getExtAxsCapabilitiesInternal(), axis.getAxs(), 0) && result;
  }
  publish(std::move(table));
  return result;
}

namespace {
// Puts the object name into an address pattern. Further stars stay as they are, and a pattern
// without one is returned unchanged: "a.*.b.*" with "K1" becomes "a.K1.b.*".
std::string replaceFirstStar(std::string pattern, const std::string& name) {
  const std::size_t star = pattern.find('*');
  if (star != std::string::npos) {
    pattern.replace(star, 1, name);
  }
  return pattern;
}

// Turns the outcome of a configuration check into a table entry: no collected diagnosis means
// present with value 1, otherwise the entry is missing.
void setKinCapabilityFromDiagnosis(CapabilityTable& table, std::uint32_t index,
                                   const std::vector<CollectedDiagnosis>& collected, std::uint32_t detailed,
                                   const char* text, const std::string& address) {
  if (collected.empty()) {
    table.setPresent(index, 1);
    return;
  }
  CapabilityError e = makeError(0x090F0052, detailed, text, address);
  // The individual findings go below the summarising error, so a client can see each cause with
  // its own address.
  for (const auto& d : collected) {
    e.nested.push_back(makeError(d.mainCode, d.detailedCode, d.text, d.address));
  }
  table.setMissing(index, std::move(e));
}
}  // namespace

// Enters the two configuration checks of a kinematics, then the extension checks, and publishes
// the table whatever their result. The return value reflects the extension checks alone; an
// ambiguous configuration shows up in the table.
bool KinCapabilityMgr::evaluate(IKinCapabilitySource& kin) {
  auto table = std::make_shared<CapabilityTable>();
  const std::string name = kin.getName();
  setKinCapabilityFromDiagnosis(*table, KIN_CAP_AXIS_CFG_UNAMBIGUOUS - KIN_CAPABILITY_BASE, kin.getCheckErrorsAxes(),
                                0x0C5602BB, "Axis configuration ambiguous",
                                replaceFirstStar(kin.axisCfgAddressPattern(), name));
  if (kin.jointTrafoFallbackEnabled()) {
    setKinCapabilityFromDiagnosis(*table, KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS - KIN_CAPABILITY_BASE,
                                  kin.getCheckErrorsJointTrafo(), 0x0C5602BC,
                                  "Axis transformation configuration ambiguous",
                                  replaceFirstStar(kin.mcsAddressPattern(), name));
  } else {
    // With the fallback switched off its check is not run. The error carries the address of the
    // setting, not that of the transformation, so the reader is led to the switch.
    table->setMissing(KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS - KIN_CAPABILITY_BASE,
                      makeError(0x090F0052, 0x0C5602BD, "Axis transformation fallback disabled",
                                replaceFirstStar(kin.fallbackSettingAddressPattern(), name)));
  }
  bool result = true;
  // Unlike for axes and system, the pointer refers directly to the list of checks, which is read
  // in place without a copy. The list must therefore stay alive and unchanged while this runs.
  if (const auto* checks = m_ext.load(std::memory_order_acquire)) {
    result = checkExternalCapabilities(*table, *checks, kin.getKin(), KIN_CAPABILITY_BASE);
  }
  publish(std::move(table));
  return result;
}

}  // namespace motion::core
