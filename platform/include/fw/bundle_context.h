#pragma once
// The bundle context and the bundle, archive, revision and manifest behind
// it, as bundles see them: opaque handles and C functions with a status
// result. The framework owns every object behind these handles; they stay
// valid, and their texts unchanged, while the bundle is installed.

#ifdef __cplusplus
extern "C" {
#endif

typedef int fw_status_t;

// Results of the functions below.
#define FW_OK 0
// No such object or value (ENOENT).
#define FW_NOT_FOUND 2
// A null handle or output argument (EINVAL).
#define FW_ILLEGAL_ARGUMENT 22

typedef struct fw_bundle_context fw_bundle_context;
typedef struct fw_bundle fw_bundle;
typedef struct fw_bundle_archive fw_bundle_archive;
typedef struct fw_bundle_revision fw_bundle_revision;
typedef struct fw_manifest fw_manifest;

fw_status_t bundleContext_getBundle(fw_bundle_context* context, fw_bundle** bundle);
fw_status_t bundle_getArchive(fw_bundle* bundle, fw_bundle_archive** archive);
fw_status_t bundleArchive_getCurrentRevision(fw_bundle_archive* archive, fw_bundle_revision** revision);
// The bundle's root folder; FW_NOT_FOUND when the bundle has none.
fw_status_t bundleRevision_getRoot(fw_bundle_revision* revision, const char** root);
fw_status_t bundleRevision_getManifest(fw_bundle_revision* revision, fw_manifest** manifest);
// The value of a manifest header, or null when the manifest has none.
const char* manifest_getValue(fw_manifest* manifest, const char* key);

// A framework property (from the host's configuration). FW_OK with *value
// null when the property is not set; an error status when the lookup
// itself fails.
fw_status_t bundleContext_getProperty(fw_bundle_context* context, const char* name, const char** value);

#ifdef __cplusplus
}
#endif
