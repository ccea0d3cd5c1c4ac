/*
 * Static helpers that offer an axis' values, given as callbacks, to the kernel's provider manager
 * and withdraw them again. The class holds no state: the caller brings the list of registrations
 * and has to hand the same list to unregisterDataProviders.
 */
#pragma once
// Publishing of an axis' intermediate values as kernel data providers, and
// the axis-name handling of their addresses.

#include <functional>
#include <string>

#include "motion/sync/i_calculation_step.h"

namespace motion::sync {

extern const std::string AXIS_URI_START;  // "motion/axs/"

class CfgHelper {
 public:
  static std::string getObjectNameFromURI(const std::string& address);
  static std::string adaptURItoObjName(const std::string& address, const std::string& objName);
  // The number of arguments picks the overload: six here with one fixed unit, four for the
  // unsigned long form without a unit, five when the callback reports its unit with each value.
  static void registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                   const std::function<MotionResult(double&)>& fct, RegisteredProviders& list,
                                   Unit unit, bool convert);
  static void registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                   const std::function<MotionResult(unsigned long&)>& fct, RegisteredProviders& list);
  static void registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                   const std::function<MotionResult(double&, Unit&)>& fct, RegisteredProviders& list,
                                   bool convert);
  static void unregisterDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& objName,
                                      RegisteredProviders& list);
};

}  // namespace motion::sync
