#pragma once
// The manifest file of a bundle folder: header lines "Key: value".

#include <map>
#include <string>

namespace fw {

inline constexpr char MANIFEST_FILE_NAME[] = "bundle.manifest";
inline constexpr char MANIFEST_BUNDLE_NAME[] = "Bundle-Name";
inline constexpr char MANIFEST_SYMBOLIC_NAME[] = "Bundle-SymbolicName";
inline constexpr char MANIFEST_VERSION[] = "Bundle-Version";
// File name of the bundle library, relative to the bundle's root.
inline constexpr char MANIFEST_LIBRARY[] = "Bundle-Library";

// Bounds of what a manifest may hold.
inline constexpr size_t MANIFEST_MAX_BYTES = 64 * 1024;
inline constexpr size_t MANIFEST_MAX_LINE = 1024;

using Manifest = std::map<std::string, std::string>;

// Parses the text of a manifest. Empty lines are skipped; a line without
// ":", an empty key, a repeated key, an overlong line or text are refused
// with the line number in `error`.
bool parseManifest(const std::string& text, Manifest& manifest, std::string& error);

// Reads <root>/bundle.manifest.
bool readManifest(const std::string& root, Manifest& manifest, std::string& error);

}  // namespace fw
