// Everything libqorm_utils offers.
#pragma once

#include "qorm_utils/QORM_Types.h"
#include "qorm_utils/iQORM_Frame.h"
#include "qorm_utils/iQORM_IniFileHandler.h"
#ifdef __cplusplus
#include "qorm_utils/StringHelper.h"
#include "qorm_utils/xQORM_IniFileHandler.h"
#endif
