#include "comm/axisprofile/sharing_handler.h"

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axisprofile_command.h"

namespace comm::axisprofile {

IAxisProfileSharing* AxisProfileSharingHandler::find(AxisProfileSharingInterfaceType type) const {
  const auto it = m_parts.find(type);
  return it == m_parts.end() ? nullptr : it->second;
}

IAxisProfileBootingConfigInternal* AxisProfileSharingHandler::getBootingConfigIF() const { return m_typed.booting; }
IAxisProfileMappingHandlerInternal* AxisProfileSharingHandler::getMappingHandlerIF() const { return m_typed.mapping; }
AxisProfileCommand* AxisProfileSharingHandler::getCommandIF() const { return m_typed.command; }
IAxisProfileCyclicDataInternal* AxisProfileSharingHandler::getCyclicDataIF() const { return m_typed.cyclic; }
AxisProfileAsyncHandler* AxisProfileSharingHandler::getAsyncHandlerIF() const { return m_typed.async; }
IAuxJobHandler* AxisProfileSharingHandler::getAuxJobHandlerIF() const { return m_typed.aux; }

// The parts are filed and removed outside the cycle; the cycle only reads
// the typed pointers, so it makes no lookup and no cast.
void AxisProfileSharingHandler::refresh() {
  m_typed.booting = dynamic_cast<IAxisProfileBootingConfigInternal*>(find(SHARING_BOOTING_CONFIG));
  m_typed.mapping = dynamic_cast<IAxisProfileMappingHandlerInternal*>(find(SHARING_MAPPING_HANDLER));
  m_typed.command = dynamic_cast<AxisProfileCommand*>(find(SHARING_COMMAND));
  m_typed.cyclic = dynamic_cast<IAxisProfileCyclicDataInternal*>(find(SHARING_CYCLIC_DATA));
  m_typed.async = dynamic_cast<AxisProfileAsyncHandler*>(find(SHARING_ASYNC_HANDLER));
  m_typed.aux = dynamic_cast<IAuxJobHandler*>(find(SHARING_AUX_JOB));
}

AxisProfileResult AxisProfileSharingHandler::registSharingITF(AxisProfileSharingInterfaceType type,
                                                              IAxisProfileSharing* part) {
  if (part == nullptr) return APR_NULL_POINTER;
  m_parts.emplace(type, part);  // an existing registration stays
  refresh();
  part->setSharingHandler(this);
  return APR_OK;
}

void AxisProfileSharingHandler::removeSharingITF(AxisProfileSharingInterfaceType type) {
  m_parts.erase(type);
  refresh();
}

}  // namespace comm::axisprofile
