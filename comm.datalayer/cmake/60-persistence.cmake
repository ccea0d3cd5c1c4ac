# Persistence: the file-system helper, the per-thread last error, the
# persistence file format, the store with its file and folder operations,
# the persistence helper and its table of PST_* functions.
set(NODEBUS_PERSISTENCE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src/impl/persistence)
target_sources(nodebus PRIVATE
  ${NODEBUS_PERSISTENCE_SRC}/persistence_diag.cpp
  ${NODEBUS_PERSISTENCE_SRC}/filesystem_helper.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence_values.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence_format.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence_files.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence_helper.cpp
  ${NODEBUS_PERSISTENCE_SRC}/persistence_helper_c.cpp
)

set(NODEBUS_PERSISTENCE_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/persistence)
project_add_gtest(nodebus_persistence_tests
  SOURCES
    ${NODEBUS_PERSISTENCE_TESTS}/filesystem_helper_test.cpp
    ${NODEBUS_PERSISTENCE_TESTS}/persistence_format_test.cpp
    ${NODEBUS_PERSISTENCE_TESTS}/persistence_paths_test.cpp
    ${NODEBUS_PERSISTENCE_TESTS}/persistence_helper_test.cpp
    ${NODEBUS_PERSISTENCE_TESTS}/persistence_c_test.cpp
    ${NODEBUS_PERSISTENCE_TESTS}/persistence_crash_test.cpp
  LIBS nodebus
  LABELS threads)
