# Subscriptions of the data layer: the records shared by client, broker and
# provider, the provider's subscription manager with sampling, change
# detection, queues and events, the client's manager, and the broker's
# subscription database with its limits, settings and diagnostic nodes.
set(NODEBUS_SUBS_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/subscriptions)
target_sources(nodebus PRIVATE
  ${NODEBUS_SUBS_SRC}/subscription_msg.cpp
  ${NODEBUS_SUBS_SRC}/subscription_msg_provider.cpp
  ${NODEBUS_SUBS_SRC}/subscriptions_provider.cpp
  ${NODEBUS_SUBS_SRC}/subscription_msg_client.cpp
  ${NODEBUS_SUBS_SRC}/subscriptions_client.cpp
  ${NODEBUS_SUBS_SRC}/sub_database.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_sub_settings.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_clients.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_subs.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_sub_nodes.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_sub_props.cpp
  ${NODEBUS_SUBS_SRC}/sub_node_sub_stats.cpp
  ${NODEBUS_SUBS_SRC}/subscription_reflection.cpp
  ${NODEBUS_SUBS_SRC}/subscription_browse_broker.cpp
  ${NODEBUS_SUBS_SRC}/realtime_broker.cpp
)

set(NODEBUS_SUBS_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/subscriptions)
if(BUILD_TESTING AND EXISTS ${NODEBUS_SUBS_TESTS}/CMakeLists.cmake)
  include(${NODEBUS_SUBS_TESTS}/CMakeLists.cmake)
endif()
