/*
 * Declares the class that ties an instance's input and output image to the stack. The lifecycle
 * methods prepare the images, and the static functions, whose signatures the stack prescribes,
 * forward to the virtual instance methods of similar name.
 */
#pragma once
// The process-data memories of an instance and the stack's provider
// callbacks into them.

#include <cstdint>
#include <memory>

#include "features/data_layer/rt/images/rt_images.h"

namespace comm::ethercat::master {

class DataLayerRtInst : public FeatureInstBase {
 public:
  DataLayerRtInst(ManagerData** managerData, InstanceData** instanceData);
  ~DataLayerRtInst() override;

  // Start and stop combine the four memory and callback steps declared below, in opposite order.
  virtual uint32_t u32Start();
  virtual uint32_t u32Stop();
  virtual uint32_t u32GetNumVariables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                      uint32_t* count);
  virtual uint32_t u32GetVariableInfos(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                       rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count);
  // Meaningful once the memory is mapped, as the section offsets are assigned then.
  virtual uint32_t u32GetMsuWkcValidSectionOffset(uint32_t* offset);
  virtual uint32_t u32RemoveMemory();
  virtual uint32_t u32MapMemory();
  virtual uint32_t u32RegisterCallbacks();
  virtual uint32_t u32UnregisterCallbacks();
  virtual uint32_t u32CallbackOutputImageWriteRequestInstance(uint8_t** image);
  virtual uint32_t u32CallbackOutputImageWriteReleaseInstance();
  virtual uint32_t u32CallbackOutputImageReadRequestInstance(uint8_t** image);
  virtual uint32_t u32CallbackOutputImageReadReleaseInstance();
  virtual uint32_t u32CallbackInputImageWriteRequestInstance(uint8_t** image);
  virtual uint32_t u32CallbackInputImageWriteReleaseInstance();

  // Static, because the stack calls plain function pointers; context carries the object.
  static ECM_UINT32 u32CallbackOutputImageWriteRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image);
  static ECM_UINT32 u32CallbackOutputImageWriteRelease(void* context, ECM_UINT32, ECM_UINT32);
  static ECM_UINT32 u32CallbackOutputImageReadRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image);
  static ECM_UINT32 u32CallbackOutputImageReadRelease(void* context, ECM_UINT32, ECM_UINT32);
  static ECM_UINT32 u32CallbackInputImageWriteRequest(void* context, ECM_UINT32, ECM_UINT32, ECM_UINT8** image);
  static ECM_UINT32 u32CallbackInputImageWriteRelease(void* context, ECM_UINT32, ECM_UINT32);


 private:
  friend struct CemTestAccess;
  // Common body of the two variable queries; copy tells whether infos is filled or the matches are
  // only counted.
  [[gnu::visibility("hidden")]] uint32_t u32Variables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                        rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count, bool copy);
  // Both images are created in the constructor and owned until destruction; stopping removes their
  // shared memory, not these objects.
  std::unique_ptr<RtImageIn> m_in;
  std::unique_ptr<RtImageOut> m_out;
};

}  // namespace comm::ethercat::master
