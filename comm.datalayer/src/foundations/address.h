#pragma once

// The class is part of the library's interface; the areas include it here.
#include "comm/datalayer/address.h"
