#include <gtest/gtest.h>

#include "comm/datalayer/dl_result.h"

using namespace comm::datalayer;

TEST(ResultTest, OkHasName) { EXPECT_STREQ(DlResult(DL_OK).toString(), "DL_OK"); }
