/* Object handles of the motion-law library for C callers. */
#ifndef MOTION_FLEXPROFILE_FML_OBJECTS_H
#define MOTION_FLEXPROFILE_FML_OBJECTS_H

#include "motion/flexprofile/fml_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Object kinds of CreateMotionObject. */
enum { K_FML_OBJECT_PROFILE = 1, K_FML_OBJECT_GEAR = 2, K_FML_OBJECT_LAW = 3, K_FML_OBJECT_ELS = 4 };

/* Makes an object of `kind` into *object, which must be null (else
 * K_FML_E_FAIL, nothing made). The law type is read for kind 3 only. An
 * unknown kind, or a law type the factory does not make, answers success
 * with the handle left null: the caller tests the handle. A null object
 * pointer answers K_FML_E_INVALIDARG. */
FML_Result CreateMotionObject(void** object, uint32_t kind, FML_SegmentLawType lawType);

/* Destroys the object of a handle and sets the handle to null; a null handle
 * (or pointer) answers K_FML_E_FAIL. */
FML_Result FreeMotionObject(void** object);

#ifdef __cplusplus
}
#endif

#endif /* MOTION_FLEXPROFILE_FML_OBJECTS_H */
