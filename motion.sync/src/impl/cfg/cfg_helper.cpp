/*
 * Builds and parses addresses of the form "motion/axs/<name>/..." and registers value callbacks
 * with the data provider manager. A registration puts an address and token into the caller's list,
 * and unregisterDataProviders later works through that list, so the same list has to be passed to
 * both.
 */
#include "motion/sync/cfg_helper.h"

#include "motion/core/data_mgr/i_data_provider_mgr.h"

namespace motion::sync {

// Its length, 11 characters, is also the offset at which the axis name begins.
const std::string AXIS_URI_START = "motion/axs/";

// For "motion/axs/Axis1/cfg" the next slash is at 16, so the result is the 5 characters "Axis1".
// Without that slash the rest of the string is the name; another prefix gives an empty string.
std::string CfgHelper::getObjectNameFromURI(const std::string& address) {
  if (address.rfind(AXIS_URI_START, 0) != 0) return std::string();
  const std::size_t end = address.find('/', AXIS_URI_START.size());
  return address.substr(AXIS_URI_START.size(), end == std::string::npos ? std::string::npos : end - AXIS_URI_START.size());
}

std::string CfgHelper::adaptURItoObjName(const std::string& address, const std::string& objName) {
  if (address.rfind(AXIS_URI_START, 0) != 0) return address;
  const std::size_t end = address.find('/', AXIS_URI_START.size());
  return AXIS_URI_START + objName + (end == std::string::npos ? std::string() : address.substr(end));
}

namespace {
// Adds an entry just when a read handle comes back with this result code, since the token needed
// for unregistering is taken from the handle.
void record(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address, RegisteredProviders& list) {
  const void* handle = nullptr;
  if (mgr->getReadHandle(address, handle) == 0x00100000u) {
    list.emplace_back(address, static_cast<unsigned long>(mgr->getProviderFctToken(handle)));
  }
}
}  // namespace

void CfgHelper::registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                     const std::function<MotionResult(double&)>& fct, RegisteredProviders& list,
                                     Unit unit, bool convert) {
  if (mgr == nullptr) return;
  (void)mgr->registerProviderFct(address, fct, unit, convert);
  record(mgr, address, list);
}

void CfgHelper::registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                     const std::function<MotionResult(unsigned long&)>& fct, RegisteredProviders& list) {
  if (mgr == nullptr) return;
  (void)mgr->registerProviderFct(
      address, motion::core::data_mgr::ProviderFctUint64([fct](std::uint64_t& v) {
        // Starts at 0, so v has a defined value even if fct fails without writing.
        unsigned long u = 0;
        const MotionResult res = fct(u);
        v = u;
        return res;
      }));
  record(mgr, address, list);
}

void CfgHelper::registerDataProvider(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& address,
                                     const std::function<MotionResult(double&, Unit&)>& fct, RegisteredProviders& list,
                                     bool convert) {
  if (mgr == nullptr) return;
  (void)mgr->registerProviderFct(address, fct, convert);
  record(mgr, address, list);
}

void CfgHelper::unregisterDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& objName,
                                        RegisteredProviders& list) {
  if (mgr != nullptr) {
    for (const auto& [address, token] : list) {
      // The axis part of the recorded address is replaced by objName first; the token stays as
      // recorded.
      mgr->unregisterProviderFctWithToken(adaptURItoObjName(address, objName), token);
    }
  }
  // Emptied even without a manager, so a second call finds nothing to do.
  list.clear();
}

}  // namespace motion::sync
