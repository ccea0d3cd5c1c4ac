# Provider of the data layer: node handler bases, the provider's node
# registry and dispatch, the provider thread with registration, connection
# and stop, the system nodes every provider carries and the timing node of
# real-time memories.
set(NODEBUS_PROVIDER_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/internalcommunication)

project_flatbuffers(nodebus_provider_schemas
  SCHEMAS ${NODEBUS_PROVIDER_SRC}/provider_stat.fbs
  INCLUDE_DIRS ${NODEBUS_FBS_DIR})
add_dependencies(nodebus_provider_schemas nodebus_schemas)

target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/providernode_base.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/timing_node.cpp
  ${NODEBUS_PROVIDER_SRC}/provider_sysnodes.cpp
  ${NODEBUS_PROVIDER_SRC}/provider_holder.cpp
  ${NODEBUS_PROVIDER_SRC}/provider.cpp
)
target_include_directories(nodebus PRIVATE
  $<TARGET_PROPERTY:nodebus_provider_schemas,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(nodebus nodebus_provider_schemas)

set(NODEBUS_PROVIDER_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/provider)
if(BUILD_TESTING AND EXISTS ${NODEBUS_PROVIDER_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_PROVIDER_TESTS}/CMakeLists.cmake)
endif()
