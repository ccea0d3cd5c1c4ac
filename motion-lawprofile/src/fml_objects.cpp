#include "motion/flexprofile/fml_objects.h"

#include "motion/flexprofile/factory.h"
#include "motion/flexprofile/motion_object.h"

using motion::flexprofile::Factory;
using motion::flexprofile::IMotionObject;

extern "C" FML_Result CreateMotionObject(void** object, uint32_t kind, FML_SegmentLawType lawType) {
  if (object == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  if (*object != nullptr) {
    return K_FML_E_FAIL;  // never overwrite a live handle
  }
  IMotionObject* made = nullptr;
  switch (kind) {
    case K_FML_OBJECT_GEAR:
      made = Factory::createGear();
      break;
    case K_FML_OBJECT_LAW:
      made = Factory::createLaw(lawType);  // null for a law type the factory does not make
      break;
    case K_FML_OBJECT_PROFILE:
      made = Factory::createProfile();
      break;
    case K_FML_OBJECT_ELS:
      made = Factory::createEls();
      break;
    default:
      return K_FML_S_OK;  // nothing to make; the handle stays null
  }
  *object = made;
  return K_FML_S_OK;
}

extern "C" FML_Result FreeMotionObject(void** object) {
  if (object == nullptr || *object == nullptr) {
    return K_FML_E_FAIL;
  }
  delete static_cast<IMotionObject*>(*object);
  *object = nullptr;
  return K_FML_S_OK;
}
