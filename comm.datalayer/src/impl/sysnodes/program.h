#pragma once

// Public since other modules serve program nodes of their own.
#include "comm/datalayer/program.h"
