#pragma once
#include "comm/axisprofile/axis_profile.h"
