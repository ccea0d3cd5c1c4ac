# platform_add_bundle(<target>
#   SOURCES <src...> [LIBS <lib...>]
#   [SYMBOLIC_NAME <text>] [BUNDLE_NAME <text>] [VERSION <x.y.z>]
#   [ROOT <folder>]        default: <build>/bundles/<target>
#   [RESOURCES <folder>]   copied to <root>/resources
#   [BFBS <file...>]       copied to <root>/bfbs
#   [DEPENDS <target...>]  targets that make those files
#   [DEFAULT])             joins the host's embedded default configuration
#
# Builds the bundle library with the framework's entry points and lays out
# its root folder: bundle.manifest, the library, bfbs/ and resources/.
set(PLATFORM_BUNDLE_GLUE ${CMAKE_CURRENT_LIST_DIR}/../glue/bundle_glue.cpp CACHE INTERNAL "")

function(platform_add_bundle target)
  cmake_parse_arguments(ARG "DEFAULT" "SYMBOLIC_NAME;BUNDLE_NAME;VERSION;ROOT;RESOURCES" "SOURCES;LIBS;BFBS;DEPENDS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_BINARY_DIR}/bundles/${target})
  endif()
  if(NOT ARG_SYMBOLIC_NAME)
    set(ARG_SYMBOLIC_NAME ${target})
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION 1.0.0)
  endif()
  add_library(${target} MODULE ${ARG_SOURCES} ${PLATFORM_BUNDLE_GLUE})
  target_link_libraries(${target} PRIVATE platform_fw ${ARG_LIBS})
  # A bundle loads every library it lists. The motion extensions name kernel
  # symbols only from their own libraries, which gold's as-needed does not
  # count, so it would drop the kernel and the bundle would not load.
  target_link_options(${target} PRIVATE LINKER:--no-as-needed)
  set_target_properties(${target} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${ARG_ROOT})
  set(manifest "Bundle-SymbolicName: ${ARG_SYMBOLIC_NAME}\n")
  if(ARG_BUNDLE_NAME)
    string(APPEND manifest "Bundle-Name: ${ARG_BUNDLE_NAME}\n")
  endif()
  string(APPEND manifest "Bundle-Version: ${ARG_VERSION}\nBundle-Library: $<TARGET_FILE_NAME:${target}>\n")
  file(GENERATE OUTPUT ${ARG_ROOT}/bundle.manifest CONTENT "${manifest}")
  file(MAKE_DIRECTORY ${ARG_ROOT}/bfbs ${ARG_ROOT}/resources)
  # Copies of their own: a new build of a library the bundle links leaves
  # the bundle unlinked, and a changed resource alone relinks nothing.
  if(ARG_RESOURCES)
    project_copy_tree(${target} ${ARG_RESOURCES} ${ARG_ROOT}/resources)
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  if(ARG_BFBS)
    project_copy_files(${target} ${ARG_ROOT}/bfbs FILES ${ARG_BFBS})
    if(ARG_DEPENDS)
      add_dependencies(${PROJECT_COPY_TARGET} ${ARG_DEPENDS})
    endif()
  endif()
  set_property(TARGET ${target} PROPERTY BUNDLE_ROOT ${ARG_ROOT})
  if(ARG_DEFAULT)
    set_property(TARGET platform_default_bundles APPEND PROPERTY BUNDLE_ROOTS ${ARG_ROOT})
    add_dependencies(platform_default_bundles ${target})
  endif()
endfunction()
