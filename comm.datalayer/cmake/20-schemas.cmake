# Schemas of the data layer: generated headers, the binary schemas embedded
# in libnodebus, and the schema machinery (JSON converter, compiler wrapper,
# schema comparison, metadata databases).
find_package(flatbuffers CONFIG QUIET NAMES FlatBuffers flatbuffers)
find_package(nlohmann_json 3.11 REQUIRED)
if(TARGET flatbuffers::flatbuffers_shared)
  set(NODEBUS_FLATBUFFERS_LIB flatbuffers::flatbuffers_shared)
else()
  set(NODEBUS_FLATBUFFERS_LIB -lflatbuffers)
endif()

set(NODEBUS_FBS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fbs)
# Every schema of the folder is compiled to <name>_generated.h and embedded
# as <name>_bfbs / <name>_bfbs_len; a schema added there joins by itself.
file(GLOB nodebus_schema_files CONFIGURE_DEPENDS ${NODEBUS_FBS_DIR}/*.fbs)
list(SORT nodebus_schema_files)
project_flatbuffers(nodebus_schemas
  SCHEMAS ${nodebus_schema_files}
  INCLUDE_DIRS ${NODEBUS_FBS_DIR}
  EMBED)
set(NODEBUS_BFBS_DIR ${nodebus_schemas_BFBS_DIR})

# The library ships no object form of its reflection schema; the same layout
# under a namespace of ours gives the unpacked form schema comparison needs.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NODEBUS_FBS_DIR}/reflection.fbs)
file(READ ${NODEBUS_FBS_DIR}/reflection.fbs nodebus_reflection_text)
string(REPLACE "namespace reflection;" "namespace comm.datalayer.reflection_object;"
  nodebus_reflection_text "${nodebus_reflection_text}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/schemas-src/reflection_object.fbs
  CONTENT "${nodebus_reflection_text}" @ONLY)
project_flatbuffers(nodebus_reflection_object
  SCHEMAS ${CMAKE_CURRENT_BINARY_DIR}/schemas-src/reflection_object.fbs)

# Whole archive: every embedded schema must be in libnodebus, also those no
# code of the library refers to.
target_link_libraries(nodebus
  PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,nodebus_schemas>"
  PUBLIC ${NODEBUS_FLATBUFFERS_LIB} nlohmann_json::nlohmann_json)
target_include_directories(nodebus PUBLIC
  $<TARGET_PROPERTY:nodebus_schemas,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:nodebus_reflection_object,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(nodebus nodebus_schemas nodebus_reflection_object)

target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/flatbufferjson.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/flatbufferjson_plain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/flatc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/flatc_compiler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/flatc_library_extras.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema_generator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/metadata_database.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/schema_compare.cpp)

set(NODEBUS_SCHEMAS_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/schemas)
project_add_gtest(nodebus_schemas_tests
  SOURCES
    ${NODEBUS_SCHEMAS_TESTS}/flatbufferjson_test.cpp
    ${NODEBUS_SCHEMAS_TESTS}/flatc_test.cpp
    ${NODEBUS_SCHEMAS_TESTS}/metadata_database_test.cpp
    ${NODEBUS_SCHEMAS_TESTS}/schema_compare_test.cpp
    ${NODEBUS_SCHEMAS_TESTS}/variant_json_test.cpp
  LIBS nodebus
  LABELS threads)
if(TARGET nodebus_schemas_tests)
  target_compile_definitions(nodebus_schemas_tests PRIVATE
    NODEBUS_BFBS_DIR="${NODEBUS_BFBS_DIR}" NODEBUS_FBS_DIR="${NODEBUS_FBS_DIR}")
endif()
