/*
 * Makes profile objects for SoE and CoE drives on EtherCAT and hands out the mapping tables that
 * belong to them. createProfile derives drive type and network from the requested type, checks
 * that the three agree, and allocates the profile last. The two mapping getters stand apart from
 * this path: they need no profile object and pick a table from category and type. Failures are
 * reported as result codes, and exceptions thrown during construction are turned into such codes
 * too.
 */
#include <new>

#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/profile_factory.h"
#include "comm/axisprofile/sercos_profile.h"

namespace comm::axisprofile {

AxisProfileResult AxisProfileFactory::convertAxisProfileType(AxisProfileType type, DriveProfileType& drive,
                                                             NetworkTechnology& technology) {
  // The cast below relies on both enums giving SoE and CoE the same numbers; checkRequestedProfile
  // confirms the pairing afterwards. For other types drive and technology keep the values the
  // caller gave them.
  if (type == APR_TYPE_SOE || type == APR_TYPE_COE) {
    drive = static_cast<DriveProfileType>(type);
    technology = NETWORK_ETHERCAT;
    return APR_OK;
  }
  Dia::sendDiagnosis(0x090E0200, 0x0C580000, nullptr, "axisprofile_factory", __func__, __LINE__,
                     "Profile type not implemented.");
  return APR_NOT_SUPPORTED;
}

AxisProfileResult AxisProfileFactory::checkRequestedProfile(AxisProfileType type, DriveProfileType drive,
                                                            NetworkTechnology technology) {
  if (drive == DRIVE_PROFILE_SOE && type == APR_TYPE_SOE && technology == NETWORK_ETHERCAT) return APR_OK;
  if (drive == DRIVE_PROFILE_COE && type == APR_TYPE_COE && technology == NETWORK_ETHERCAT) return APR_OK;
  return APR_NOT_SUPPORTED;
}

AxisProfileResult AxisProfileFactory::createProfile(const std::string& name, AxisProfileType type,
                                                    IAxisProfileInternal** out) {
  DriveProfileType drive = DRIVE_PROFILE_NONE;
  NetworkTechnology technology = NETWORK_NONE;
  AxisProfileResult result = convertAxisProfileType(type, drive, technology);
  if (result < 0) return result;
  result = checkRequestedProfile(type, drive, technology);
  if (result < 0) return result;
  // Nowhere to put the profile: none is made.
  if (out == nullptr) return APR_NULL_POINTER;
  try {
    // The check above lets just the SoE and CoE pairs through, so the else branch means SoE. A
    // further drive type would need its own branch. The caller owns the new object; if its
    // constructor throws, *out is not written.
    if (drive == DRIVE_PROFILE_COE) {
      *out = new canopen::CanopenProfile(name, technology);
    } else {
      *out = new sercos::SercosProfile(name, technology);
    }
  } catch (const std::bad_alloc&) {
    return APR_NO_MEMORY;
  } catch (...) {
    return APR_FAILED;
  }
  return APR_OK;
}

namespace {
constexpr const char* WRONG_TYPE = "Profile type not right,It should be SERVODRIVE_OVER_ETHERCAT or CANOPEN_OVER_ETHERCAT!";
constexpr const char* WRONG_CATEGORY = "Profile category not right,It should be CATEGORY_ENCODER or CATEGORY_DRIVE!";
}  // namespace

AxisProfileResult AxisProfileFactory::getInputMappingValueIDList(InputMappingTable& out, AxisProfileCategory category,
                                                                 AxisProfileType type) {
  // For a drive the type selects the table. For an encoder the type is not looked at, so even an
  // unknown type succeeds there. On an error out keeps its former content.
  if (category == CATEGORY_DRIVE) {
    if (type == APR_TYPE_SOE) {
      out = sercos::INPUT_ALL_MAPPING;
      return APR_OK;
    }
    if (type == APR_TYPE_COE) {
      out = canopen::INPUT_ALL_MAPPING;
      return APR_OK;
    }
    traceWrite(TRACE_ERROR, "axisprofile_factory", __func__, __LINE__, "%s", WRONG_TYPE);
    return APR_INVALID_ARGUMENT;
  }
  if (category == CATEGORY_ENCODER) {
    out = category_encoder::INPUT_ALL_MAPPING;
    return APR_OK;
  }
  traceWrite(TRACE_ERROR, "axisprofile_factory", __func__, __LINE__, "%s", WRONG_CATEGORY);
  return APR_INVALID_ARGUMENT;
}

AxisProfileResult AxisProfileFactory::getOutputMappingValueIDList(OutputMappingTable& out, AxisProfileCategory category,
                                                                  AxisProfileType type) {
  // Same selection as for the inputs. A type added to one getter has to be added to the other as
  // well.
  if (category == CATEGORY_DRIVE) {
    if (type == APR_TYPE_SOE) {
      out = sercos::OUTPUT_ALL_MAPPING;
      return APR_OK;
    }
    if (type == APR_TYPE_COE) {
      out = canopen::OUTPUT_ALL_MAPPING;
      return APR_OK;
    }
    traceWrite(TRACE_ERROR, "axisprofile_factory", __func__, __LINE__, "%s", WRONG_TYPE);
    return APR_INVALID_ARGUMENT;
  }
  if (category == CATEGORY_ENCODER) {
    out = category_encoder::OUTPUT_ALL_MAPPING;
    return APR_OK;
  }
  traceWrite(TRACE_ERROR, "axisprofile_factory", __func__, __LINE__, "%s", WRONG_CATEGORY);
  return APR_INVALID_ARGUMENT;
}

}  // namespace comm::axisprofile
