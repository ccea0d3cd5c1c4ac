#include "comm/axisprofile/sharing_handler.h"

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axisprofile_command.h"

namespace comm::axisprofile {

IAxisProfileSharing* AxisProfileSharingHandler::find(AxisProfileSharingInterfaceType type) const {
  const auto it = m_parts.find(type);
  return it == m_parts.end() ? nullptr : it->second;
}

// One map lookup per getter. Each part interface has the sharing interface as
// its one plain base and the profile registers every part under its own type,
// so the stored pointer converts back without a look at the dynamic type.
IAxisProfileBootingConfigInternal* AxisProfileSharingHandler::getBootingConfigIF() const {
  return static_cast<IAxisProfileBootingConfigInternal*>(find(SHARING_BOOTING_CONFIG));
}
IAxisProfileMappingHandlerInternal* AxisProfileSharingHandler::getMappingHandlerIF() const {
  return static_cast<IAxisProfileMappingHandlerInternal*>(find(SHARING_MAPPING_HANDLER));
}
AxisProfileCommand* AxisProfileSharingHandler::getCommandIF() const {
  return static_cast<AxisProfileCommand*>(find(SHARING_COMMAND));
}
IAxisProfileCyclicDataInternal* AxisProfileSharingHandler::getCyclicDataIF() const {
  return static_cast<IAxisProfileCyclicDataInternal*>(find(SHARING_CYCLIC_DATA));
}
AxisProfileAsyncHandler* AxisProfileSharingHandler::getAsyncHandlerIF() const {
  return static_cast<AxisProfileAsyncHandler*>(find(SHARING_ASYNC_HANDLER));
}
IAuxJobHandler* AxisProfileSharingHandler::getAuxJobHandlerIF() const {
  return static_cast<IAuxJobHandler*>(find(SHARING_AUX_JOB));
}

AxisProfileResult AxisProfileSharingHandler::registSharingITF(AxisProfileSharingInterfaceType type,
                                                              IAxisProfileSharing* part) {
  if (part == nullptr) return APR_NULL_POINTER;
  m_parts.emplace(type, part);  // an existing registration stays
  part->setSharingHandler(this);
  return APR_OK;
}

void AxisProfileSharingHandler::removeSharingITF(AxisProfileSharingInterfaceType type) {
  m_parts.erase(type);
}

}  // namespace comm::axisprofile
