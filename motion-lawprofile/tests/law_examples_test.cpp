#include <gtest/gtest.h>
#include "testing/fp_guard.h"
