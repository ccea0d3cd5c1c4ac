// Built against libnodebus alone, without the internal headers: what a user
// of the library includes compiles on its own and pulls in no ZeroMQ.

#include <gtest/gtest.h>

#include "comm/datalayer/c/datalayer_c.h"
#include "comm/datalayer/datalayer.h"
#include "comm/datalayer/program.h"

#ifdef ZMQ_VERSION_MAJOR
#error "a public data-layer header pulls in zmq.h"
#endif

namespace comm::datalayer::test {
namespace {

TEST(PublicHeaders, SystemIsUsableThroughThePublicSurfaceAlone) {
  DatalayerSystem system("");
  EXPECT_EQ(system.factory(), nullptr);
  EXPECT_EQ(system.getBrokerBindNode(BindNode::INPROC_FRONTEND), "");
  ASSERT_NE(system.jsonConverter(), nullptr);
  EXPECT_NE(system.datalayerCInterface(), nullptr);
  EXPECT_EQ(system.stop(false), DlResult(DL_OK_NO_CONTENT));
}

}  // namespace
}  // namespace comm::datalayer::test
