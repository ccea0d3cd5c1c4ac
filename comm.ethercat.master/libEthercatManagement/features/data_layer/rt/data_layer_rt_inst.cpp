/*
 * Connects the process data of the EtherCAT stack to an input and an output image in shared
 * memory. Starting maps both images and then registers a table of static callbacks with this
 * object as context; stopping undoes the two steps in reverse. In cyclic operation the stack calls
 * a static callback, which finds the object through the context, and the instance method behind it
 * opens or closes access to the image. Apart from that, the variables of a single slave can be
 * counted or copied out of either image.
 */
#include "features/data_layer/rt/data_layer_rt_inst.h"

#include <vector>

#include "misc/cem_tools.h"

namespace comm::ethercat::master {

DataLayerRtInst::DataLayerRtInst(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData),
      m_in(std::make_unique<RtImageIn>(managerData, instanceData)),
      m_out(std::make_unique<RtImageOut>(managerData, instanceData)) {}

DataLayerRtInst::~DataLayerRtInst() { m_u32Status = CEM_STATUS_DESTROYED; }

// Mapping comes first because registration reports the image sizes to the stack, and these are
// computed while mapping.
uint32_t DataLayerRtInst::u32Start() {
  if (const uint32_t r = u32MapMemory(); cemFailed(r)) return r;
  return u32RegisterCallbacks();
}

// The callbacks go first, so the stack is no longer pointed at memory about to be removed. If
// unregistering fails, the memory is left in place.
uint32_t DataLayerRtInst::u32Stop() {
  if (const uint32_t r = u32UnregisterCallbacks(); cemFailed(r)) return r;
  return u32RemoveMemory();
}

// Stops at the first failure and leaves an input image that is already mapped as it is. A later
// attempt can still succeed, since each image removes its old memory before mapping.
uint32_t DataLayerRtInst::u32MapMemory() {
  if (const uint32_t r = m_in->u32MapMemory(); cemFailed(r)) return r;
  return m_out->u32MapMemory();
}

uint32_t DataLayerRtInst::u32RemoveMemory() {
  if (const uint32_t r = m_in->u32RemoveMemory(); cemFailed(r)) return r;
  return m_out->u32RemoveMemory();
}

uint32_t DataLayerRtInst::u32RegisterCallbacks() {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  // The images count in 64 bits and the provider table in 32, so the sizes are narrowed below.
  uint64_t inSize = 0, outSize = 0;
  m_in->u32GetSize(&inSize);
  m_out->u32GetSize(&outSize);
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  ECM_BOOL slaveToSlave = 0;
  if (const uint32_t r = u32ECM_GetSlaveToSlaveConfigured(number, &slaveToSlave); cemFailed(r)) return r;
  rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 provider{};
  provider.u32OutputImageSize = static_cast<uint32_t>(outSize);
  provider.u32InputImageSize = static_cast<uint32_t>(inSize);
  // With slave-to-slave configured, output reads are served by the write pair, which opens the
  // image through its user handle instead of its owner handle. Request and release are switched
  // together, because an access must end on the handle it began on.
  provider.pfOutputReadRequest = slaveToSlave ? &u32CallbackOutputImageWriteRequest : &u32CallbackOutputImageReadRequest;
  provider.pfOutputReadRelease = slaveToSlave ? &u32CallbackOutputImageWriteRelease : &u32CallbackOutputImageReadRelease;
  provider.pfOutputWriteRequest = &u32CallbackOutputImageWriteRequest;
  provider.pfOutputWriteRelease = &u32CallbackOutputImageWriteRelease;
  provider.pfInputWriteRequest = &u32CallbackInputImageWriteRequest;
  provider.pfInputWriteRelease = &u32CallbackInputImageWriteRelease;
  // The stack keeps this as the context of each callback, so the object must stay alive and in
  // place until the callbacks are unregistered.
  return u32ECM_RegisterProcessDataMemoryProviderEx1(number, this, &provider);
}

// Unregisters by registering again, with a null context and a table whose sizes and function
// pointers are all zero.
uint32_t DataLayerRtInst::u32UnregisterCallbacks() {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  data->u32GetInterfaceNumber(&number);
  const rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 zero{};
  return u32ECM_RegisterProcessDataMemoryProviderEx1(number, nullptr, &zero);
}

uint32_t DataLayerRtInst::u32GetMsuWkcValidSectionOffset(uint32_t* offset) {
  if (offset == nullptr) return CEM_E_INVALID_ARG;
  uint64_t value = 0;
  const uint32_t r = m_in->u32GetMsuWkcValidSectionOffset(&value);
  *offset = static_cast<uint32_t>(value);
  return r;
}

// Shared by the count and the copy query. It reads the variables of the whole image and keeps
// those of one slave. If 3 of 5 variables match and capacity is 2, the first 2 are copied, count
// becomes 2 and CEM_E_NO_MEMORY is returned; without copy, capacity is ignored and count becomes
// 3.
uint32_t DataLayerRtInst::u32Variables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                       rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count, bool copy) {
  if (count == nullptr || (copy && infos == nullptr)) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  eECM_AddressType ecmType;
  if (const uint32_t r = EcmTools::u32CemAddressTypeToEcm(static_cast<eCEM_AddressType>(type), &ecmType); cemFailed(r)) return r;
  // The caller may address the slave in different ways; its configuration supplies the station
  // address, by which the variables are matched.
  rECM_SLAVE_CONFIG_INFO slave{};
  if (const uint32_t r = u32ECM_GetSlaveConfigInfo(number, ecmType, address, &slave); cemFailed(r)) return r;
  RtImageBase* image = nullptr;
  if (direction == eCEM_ProcessDataType_INPUT)
    image = m_in.get();
  else if (direction == eCEM_ProcessDataType_OUTPUT)
    image = m_out.get();
  else
    return CEM_E_INVALID_ARG;
  uint32_t total = 0;
  if (const uint32_t r = image->u32GetNumVariables(&total); cemFailed(r)) return r;
  std::vector<rCEM_VARIABLE_INFO> all(total);
  uint32_t n = 0;
  // An empty vector may have a null data pointer, which the image rejects as an invalid argument;
  // no variables is a valid result here.
  if (total > 0)
    if (const uint32_t r = image->u32GetVariableInfos(all.data(), total, &n); cemFailed(r)) return r;
  uint32_t matched = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (all[i].u16StationAddress != slave.u16StationAddress) continue;
    if (copy) {
      if (matched >= capacity) {
        *count = matched;
        return CEM_E_NO_MEMORY;
      }
      infos[matched] = all[i];
    }
    ++matched;
  }
  *count = matched;
  return CEM_S_OK;
}

uint32_t DataLayerRtInst::u32GetNumVariables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                             uint32_t* count) {
  return u32Variables(type, address, direction, nullptr, 0, count, false);
}

// Count needs the number of matches, so an array sized by u32GetNumVariables with the same slave
// and direction fits as long as the configuration does not change.
uint32_t DataLayerRtInst::u32GetVariableInfos(eCEM_AddressType type, uint16_t address,
                                              eCEM_ProcessDataType direction, rCEM_VARIABLE_INFO* infos,
                                              uint32_t capacity, uint32_t* count) {
  return u32Variables(type, address, direction, infos, capacity, count, true);
}

namespace {
// Opens an image for the stack and translates the result into the stack's error codes. The size is
// dropped, since the stack received it at registration.
uint32_t request(RtImageBase* image, bool write, uint8_t** out) {
  if (image == nullptr) return CEM_E_NO_MEMORY;
  uint64_t size = 0;
  const uint32_t r = write ? image->u32WriteRequest(out, &size) : image->u32ReadRequest(out, &size);
  return EcmTools::u32CemErrorsToEcm(r);
}
}  // namespace

// The input image is filled from its sections during this request, so the stack gets a buffer that
// already holds their data.
uint32_t DataLayerRtInst::u32CallbackInputImageWriteRequestInstance(uint8_t** image) {
  return request(m_in.get(), true, image);
}
uint32_t DataLayerRtInst::u32CallbackInputImageWriteReleaseInstance() {
  return m_in ? EcmTools::u32CemErrorsToEcm(m_in->u32WriteRelease()) : CEM_E_NO_MEMORY;
}
// Reads the output image through the owner handle, while the write variant below goes through the
// user handle.
uint32_t DataLayerRtInst::u32CallbackOutputImageReadRequestInstance(uint8_t** image) {
  return request(m_out.get(), false, image);
}
uint32_t DataLayerRtInst::u32CallbackOutputImageReadReleaseInstance() {
  return m_out ? EcmTools::u32CemErrorsToEcm(m_out->u32ReadRelease()) : CEM_E_NO_MEMORY;
}
uint32_t DataLayerRtInst::u32CallbackOutputImageWriteRequestInstance(uint8_t** image) {
  return request(m_out.get(), true, image);
}
uint32_t DataLayerRtInst::u32CallbackOutputImageWriteReleaseInstance() {
  return m_out ? EcmTools::u32CemErrorsToEcm(m_out->u32WriteRelease()) : CEM_E_NO_MEMORY;
}

// The stack is told the image's real outcome: a request that handed out no
// buffer must not be answered with success.
#define CEM_STATIC_CB(Name, call)                                                          \
  ECM_UINT32 DataLayerRtInst::Name {                                                       \
    if (context == nullptr) return CEM_E_INVALID_ARG;                                      \
    return static_cast<DataLayerRtInst*>(context)->call;                                   \
  }
// The cast from void* relies on u32RegisterCallbacks having passed a DataLayerRtInst pointer as
// context. The two unnamed numbers from the stack are not used.
CEM_STATIC_CB(u32CallbackOutputImageWriteRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image),
              u32CallbackOutputImageWriteRequestInstance(image))
CEM_STATIC_CB(u32CallbackOutputImageWriteRelease(void* context, ECM_UINT32, ECM_UINT32),
              u32CallbackOutputImageWriteReleaseInstance())
CEM_STATIC_CB(u32CallbackOutputImageReadRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image),
              u32CallbackOutputImageReadRequestInstance(image))
CEM_STATIC_CB(u32CallbackOutputImageReadRelease(void* context, ECM_UINT32, ECM_UINT32),
              u32CallbackOutputImageReadReleaseInstance())
CEM_STATIC_CB(u32CallbackInputImageWriteRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image),
              u32CallbackInputImageWriteRequestInstance(image))
CEM_STATIC_CB(u32CallbackInputImageWriteRelease(void* context, ECM_UINT32, ECM_UINT32),
              u32CallbackInputImageWriteReleaseInstance())
#undef CEM_STATIC_CB

}  // namespace comm::ethercat::master
