#pragma once

// Public since program nodes of other modules hold one (comm/datalayer/program.h).
#include "comm/datalayer/inherit_recursive_mutex.h"
