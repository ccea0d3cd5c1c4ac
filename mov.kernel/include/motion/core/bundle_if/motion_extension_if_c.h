/*
 * The kernel's extension C table: word 0 the handle, word 1 the creation
 * function, ten further words unused. An extension calls word 1 with word
 * 0 and its version record and receives its own handle on the kernel.
 */
#ifndef MOTION_CORE_BUNDLE_IF_MOTION_EXTENSION_IF_C_H
#define MOTION_CORE_BUNDLE_IF_MOTION_EXTENSION_IF_C_H

#include <stdint.h>

#include "motion/core/bundle_if/motion_if_types_c.h"

#ifdef __cplusplus
#include <memory>
namespace motion::core {
struct ComponentVersionAdd;
class IMotionExt;
}  // namespace motion::core
using MovCreateMotionExtFn = MovResult (*)(void* handle, const motion::core::ComponentVersionAdd& version,
                                           std::unique_ptr<motion::core::IMotionExt>& out);
#else
typedef void* MovCreateMotionExtFn; /* takes C++ records: called from C++ only */
#endif

#define MOTION_EXTENSION_IF_WORDS 12

struct MotionExtensionIfT {
  void* handle;                  /* 0 */
  MovCreateMotionExtFn create;   /* 1 */
  void* reserved2[10];           /* 2 to 11 */
};

#endif
