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
