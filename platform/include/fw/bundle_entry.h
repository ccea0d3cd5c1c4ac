#pragma once
// Entry points every bundle library exports. The glue unit compiled into
// each bundle (platform/fw/glue/bundle_glue.cpp) implements them around
// fw::dm::DmActivator::create; bundle code never writes them itself.
//
// Order of calls by the framework, all on its thread: create, start (the
// activator's init; the framework then builds the declared components),
// stop (the activator's deinit; the framework then removes the
// components), destroy (the activator is deleted). The library is closed
// after destroy.

#include "fw/bundle_context.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FW_BUNDLE_ENTRY_CREATE "platformBundle_create"
#define FW_BUNDLE_ENTRY_START "platformBundle_start"
#define FW_BUNDLE_ENTRY_STOP "platformBundle_stop"
#define FW_BUNDLE_ENTRY_DESTROY "platformBundle_destroy"

typedef fw_status_t (*fw_bundle_create_fn)(fw_bundle_context* context, void** userData);
typedef fw_status_t (*fw_bundle_step_fn)(void* userData, fw_bundle_context* context);

// Exported by the framework for the glue: reports why a step failed (for
// example the text of an exception the glue caught).
void bundleContext_reportFailure(fw_bundle_context* context, const char* text);

#ifdef __cplusplus
}
#endif
