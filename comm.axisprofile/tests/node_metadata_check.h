#pragma once
// A node's metadata as a client reads it, checked against one table row:
// class and operations as the node serves them, no browse flag, and the
// node's type named for create, read and write alike.

#include <gtest/gtest.h>

#include "metadata_generated.h"

namespace axprof_test {

struct MetadataCase {
  const char* address;
  comm::datalayer::NodeClass nodeClass;
  bool read, write, create, remove;
  const char* type;
};

inline void expectMetadata(const void* buffer, const MetadataCase& c) {
  SCOPED_TRACE(c.address);
  ASSERT_NE(buffer, nullptr);
  const auto* m = flatbuffers::GetRoot<comm::datalayer::Metadata>(buffer);
  EXPECT_EQ(m->nodeClass(), c.nodeClass);
  ASSERT_NE(m->operations(), nullptr);
  EXPECT_EQ(m->operations()->read(), c.read);
  EXPECT_EQ(m->operations()->write(), c.write);
  EXPECT_EQ(m->operations()->create(), c.create);
  EXPECT_EQ(m->operations()->delete_(), c.remove);
  EXPECT_FALSE(m->operations()->browse());
  ASSERT_NE(m->references(), nullptr);
  ASSERT_EQ(m->references()->size(), 3u);
  const char* kinds[] = {"createType", "readType", "writeType"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m->references()->Get(i)->type()->str(), kinds[i]);
    EXPECT_EQ(m->references()->Get(i)->targetAddress()->str(), c.type);
  }
}

}  // namespace axprof_test
