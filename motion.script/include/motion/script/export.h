#pragma once
// The library shows only what its callers use: the component, its trace and
// diagnosis members, the request helpers and the metadata look-up.

#define MOV_SCRIPT_EXPORT __attribute__((visibility("default")))
// What the library's own files share and nobody else calls.
#define MOV_SCRIPT_LOCAL __attribute__((visibility("hidden")))
