# Real-time memory of the data layer: shared-memory objects, the buffers,
# the memory tables' helpers and the debug channels. Included by the
# library's CMakeLists after the areas it uses.
#
# The buffers rely on robust, process-shared, priority-inheriting mutexes
# and on POSIX shared memory; a platform without them cannot build them.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_LIBRARIES Threads::Threads)
check_symbol_exists(pthread_mutexattr_setrobust pthread.h NODEBUS_HAVE_ROBUST_MUTEX)
check_symbol_exists(pthread_mutex_consistent pthread.h NODEBUS_HAVE_MUTEX_CONSISTENT)
unset(CMAKE_REQUIRED_LIBRARIES)
if(NOT NODEBUS_HAVE_ROBUST_MUTEX OR NOT NODEBUS_HAVE_MUTEX_CONSISTENT)
  message(FATAL_ERROR "real-time memory needs robust process-shared mutexes")
endif()
find_library(NODEBUS_RT_LIBRARY rt)

add_subdirectory(${NODEBUS_SRC_DIR}/impl/realtime ${CMAKE_CURRENT_BINARY_DIR}/src/impl/realtime)
