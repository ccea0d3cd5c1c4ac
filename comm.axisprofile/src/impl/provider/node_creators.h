#pragma once
// Fill the provider manager's node list: the system and admin nodes first,
// then the nodes of the profile subtree. Both creators are members of the
// provider manager.

#include "comm/axisprofile/provider_mgr.h"
