#include "motion/core/bundle_if/motion_sdk_if.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/obj_kin.h"

namespace motion::sdk::v1 {

std::array<double, 16> KinDataImpl::getIpoPos(const core::data::IKinData& data) const { return data.getIpoPos(); }
std::array<double, 16> KinDataImpl::getIpoMcsPos(const core::data::IKinData& data) const {
  return data.getIpoMcsPos();
}
std::array<double, 16> KinDataImpl::getActualPos(const core::data::IKinData& data) const {
  return data.getActualPos();
}
void KinDataImpl::setIpoPos(core::data::IKinData& data, const double (&values)[16]) const { data.setIpoPos(values); }
double KinDataImpl::getPathVel(const core::data::IKinData& data) const { return data.getIpoVel(); }
double KinDataImpl::getPathAcc(const core::data::IKinData& data) const { return data.getIpoAcc(); }
double KinDataImpl::getPathJrk(const core::data::IKinData& data) const { return data.getIpoJrk(); }

core::data::IKinData* ObjKinImpl::getData(core::IObjKin& kin) const { return kin.getData(); }
const core::data::IKinData* ObjKinImpl::getData(const core::IObjKin& kin) const {
  return const_cast<core::IObjKin&>(kin).getData();
}

}  // namespace motion::sdk::v1
