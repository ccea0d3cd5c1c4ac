// Everything libecat_utils offers.
#pragma once

#include "ecat_utils/ECAT_Types.h"
#include "ecat_utils/iECAT_CoeEntryDescriptionDecoder.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/iECAT_DateTime.h"
#include "ecat_utils/iECAT_EsiGenerator.h"
#include "ecat_utils/iECAT_Frame.h"
#include "ecat_utils/iECAT_IdentificationCode.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/iECAT_ModuleIdent.h"
#include "ecat_utils/iECAT_SiiGenerator.h"
#include "ecat_utils/iECAT_SiiParser.h"
#include "ecat_utils/iECAT_SiiUpdater.h"
#include "ecat_utils/iECAT_SiiUtils.h"
#ifdef __cplusplus
#include "ecat_utils/xECAT_EsiGenerator.h"
#include "ecat_utils/xECAT_LookupServices.h"
#include "ecat_utils/xECAT_SiiGenerator.h"
#include "ecat_utils/xECAT_SiiParser.h"
#include "ecat_utils/xECAT_SiiUpdater.h"
#include "ecat_utils/xECAT_SiiUtils.h"
#endif
