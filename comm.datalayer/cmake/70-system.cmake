# Data-layer system: the system object with its factory, the exported C
# interface of libnodebus (system, factory, client, bulk, JSON, provider
# nodes) and the internal C interface table.
get_target_property(nodebus_sources_so_far nodebus SOURCES)
if(nodebus_sources_so_far MATCHES "persistence_helper\\.cpp")
  target_compile_definitions(nodebus PRIVATE NODEBUS_HAVE_PERSISTENCE=1)
endif()

target_sources(nodebus PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/datalayer_system.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/datalayer_factory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/datalayer_c_itf.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/providernode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/memory_shared_buffer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/c_itf/system_c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/c_itf/client_c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/c_itf/client_json_c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/c_itf/provider_c.cpp
)

# Parts of later areas the system wires in when the library carries them;
# decided once every fragment has added its sources.
function(nodebus_system_detect_parts)
  get_target_property(sources nodebus SOURCES)
  set(system_source ${CMAKE_CURRENT_SOURCE_DIR}/src/datalayer_system.cpp)
  if(sources MATCHES "subscriptions_provider\\.cpp" AND sources MATCHES "subscription_reflection\\.cpp")
    set_property(SOURCE ${system_source} ${CMAKE_CURRENT_SOURCE_DIR}/src/c_itf/provider_c.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS NODEBUS_HAVE_SUBSCRIPTIONS=1)
  endif()
  if(sources MATCHES "control_comm\\.cpp")
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/datalayer_factory.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS NODEBUS_HAVE_CONTROL_COMM=1)
  endif()
  if(sources MATCHES "server_curvemq\\.cpp")
    set_property(SOURCE ${system_source} APPEND PROPERTY COMPILE_DEFINITIONS NODEBUS_HAVE_SECURED_SERVERS=1)
  endif()
  if(sources MATCHES "realtime_broker\\.cpp")
    set_property(SOURCE ${system_source} APPEND PROPERTY COMPILE_DEFINITIONS NODEBUS_HAVE_REALTIME_BROKER=1)
  endif()
endfunction()
cmake_language(DEFER CALL nodebus_system_detect_parts)

set(NODEBUS_SYSTEM_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/system)
if(BUILD_TESTING AND EXISTS ${NODEBUS_SYSTEM_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_SYSTEM_TESTS}/CMakeLists.cmake)
endif()
