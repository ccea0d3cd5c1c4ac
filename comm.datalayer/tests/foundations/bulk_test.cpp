/*
 * Checks the C functions that build, fill, read and delete bulk records, with no client connected.
 * Fixture tests share one three-entry record that is created before and deleted after each test;
 * requests are set first, then fillResponse plays the part of a finished call so that the response
 * getters have something to read. The plain tests cover null handles, extreme counts and client
 * calls that have to stop at a missing record.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "comm/datalayer/c/datalayer_bulk_c.h"
#include "comm/datalayer/c/datalayer_variant_c.h"

namespace {

// Fills a record's response the way a bulk call does: one entry per request.
void fillResponse(DLR_BULK bulk, DLR_RESULT result, uint64_t timestamp) {
  // The opaque handle points straight at the record, which is how these tests reach fields that
  // have no getter.
  auto* record = static_cast<DLR_BULK_RECORD*>(bulk);
  // The old response has to go before the pointer is overwritten, or a second fill would leak it.
  // On the first fill the pointer is still null, which the delete accepts.
  DLR_deleteBulkResponse(&record->response);
  record->response = DLR_createBulkResponse(record->request);
  // A fatal assertion in a helper leaves only the helper, so the calling test would carry on with
  // its own checks.
  ASSERT_NE(record->response, nullptr);
  for (uint64_t i = 0; i < record->response->count; ++i) {
    record->response->response[i].result = result;
    // Each entry gets its own time: with a base of 1000, entry 2 holds 1002. A getter that mixed
    // up entries would show.
    record->response->response[i].timestamp = timestamp + i;
    DLR_variantSetUINT32(record->response->response[i].data, static_cast<uint32_t>(i));
  }
}

class BulkTest : public ::testing::Test {
 protected:
  void SetUp() override { sut = DLR_bulkCreate(COUNT); }
  void TearDown() override { DLR_bulkDelete(sut); }
  // Valid indexes are 0 to 2, so COUNT itself serves as the first index out of range.
  static constexpr size_t COUNT = 3;
  DLR_BULK sut = nullptr;
};

}  // namespace

TEST_F(BulkTest, CreateGivesCountUnknownRequestsAndNoResponse) {
  ASSERT_NE(sut, nullptr);
  EXPECT_EQ(DLR_bulkGetCount(sut), COUNT);
  auto* record = static_cast<DLR_BULK_RECORD*>(sut);
  ASSERT_NE(record->request, nullptr);
  EXPECT_EQ(record->response, nullptr);
  for (size_t i = 0; i < COUNT; ++i) {
    EXPECT_EQ(record->request->request[i].address, nullptr);
    EXPECT_EQ(DLR_variantGetType(record->request->request[i].data), DLR_VARIANT_TYPE_UNKNOWN);
  }
}

TEST_F(BulkTest, RequestSettersCheckIndexAndHandles) {
  const char* address = "motion/axs/x";
  EXPECT_EQ(DLR_bulkSetRequestAddress(sut, 0, address), DL_OK);
  // This compares pointers, not text: the request keeps the caller's pointer, so the string must
  // outlive its use in the record.
  EXPECT_EQ(static_cast<DLR_BULK_RECORD*>(sut)->request->request[0].address, address);
  EXPECT_EQ(DLR_bulkSetRequestAddress(sut, COUNT, address), DL_SIZE_MISMATCH);
  // The largest index catches a bounds check written as index + 1 <= count, where the sum would
  // wrap to 0 and pass.
  EXPECT_EQ(DLR_bulkSetRequestAddress(sut, std::numeric_limits<size_t>::max(), address), DL_SIZE_MISMATCH);
  EXPECT_EQ(DLR_bulkSetRequestAddress(nullptr, 0, address), DL_INVALID_HANDLE);

  DLR_VARIANT value = DLR_variantCreate();
  DLR_variantSetSTRING(value, "v");
  EXPECT_EQ(DLR_bulkSetRequestData(sut, 2, value), DL_OK);
  // Changing the source after the call shows that request data, unlike the address, is copied.
  DLR_variantSetSTRING(value, "changed");
  EXPECT_STREQ(DLR_variantGetSTRING(static_cast<DLR_BULK_RECORD*>(sut)->request->request[2].data), "v");
  EXPECT_EQ(DLR_bulkSetRequestData(sut, COUNT, value), DL_SIZE_MISMATCH);
  EXPECT_EQ(DLR_bulkSetRequestData(sut, 0, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_bulkSetRequestData(nullptr, 0, value), DL_INVALID_HANDLE);
  DLR_VARIANT own = static_cast<DLR_BULK_RECORD*>(sut)->request->request[2].data;
  // Passes the entry's own variant back to it. A setter that cleared the target before copying
  // would lose "v" here.
  EXPECT_EQ(DLR_bulkSetRequestData(sut, 2, own), DL_OK);
  EXPECT_STREQ(DLR_variantGetSTRING(own), "v");
  DLR_variantDelete(value);
}

TEST_F(BulkTest, ResponseReadsBeforeAnyCallAnswerNothing) {
  EXPECT_EQ(DLR_bulkGetResponseResult(sut, 0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_bulkGetResponseData(sut, 0), nullptr);
  EXPECT_EQ(DLR_bulkGetResponseAddress(sut, 0), nullptr);
  EXPECT_EQ(DLR_bulkGetResponseTimestamp(sut, 0), 0u);
}

TEST_F(BulkTest, ResponseEntriesAnswerTheirRequests) {
  DLR_bulkSetRequestAddress(sut, 0, "a");
  DLR_bulkSetRequestAddress(sut, 1, "b/c");
  // Entry 2 keeps no address: its response address is the empty text.
  fillResponse(sut, DL_OK_NO_CONTENT, 1000);
  EXPECT_STREQ(DLR_bulkGetResponseAddress(sut, 1), "b/c");
  EXPECT_STREQ(DLR_bulkGetResponseAddress(sut, 2), "");
  EXPECT_EQ(DLR_bulkGetResponseResult(sut, 1), DL_OK_NO_CONTENT);
  EXPECT_EQ(DLR_variantGetUINT32(DLR_bulkGetResponseData(sut, 2)), 2u);
  EXPECT_EQ(DLR_bulkGetResponseTimestamp(sut, 2), 1002u);
  // A bad index on the read side gives DL_INVALID_HANDLE, while the request setters answer
  // DL_SIZE_MISMATCH.
  EXPECT_EQ(DLR_bulkGetResponseResult(sut, COUNT), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_bulkGetResponseData(sut, COUNT), nullptr);
}

TEST_F(BulkTest, ReusedRecordReleasesItsEarlierResponse) {
  // Under the address sanitizer a leaked first response fails this test.
  DLR_bulkSetRequestAddress(sut, 0, "a");
  fillResponse(sut, DL_OK, 1);
  fillResponse(sut, DL_FAILED, 2);
  EXPECT_EQ(DLR_bulkGetResponseResult(sut, 0), DL_FAILED);
}

TEST(BulkNullTest, NullRecordsAndVectorsAreHarmless) {
  EXPECT_EQ(DLR_bulkGetCount(nullptr), 0u);
  DLR_bulkDelete(nullptr);
  EXPECT_EQ(DLR_bulkGetResponseResult(nullptr, 0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_bulkGetResponseAddress(nullptr, 0), nullptr);
  EXPECT_EQ(DLR_bulkGetResponseTimestamp(nullptr, 0), 0u);
  DLR_deleteBulkRequest(nullptr);
  DLR_VEC_BULK_REQUEST* noRequest = nullptr;
  // The vector deletes take a pointer to a pointer, so null is tried at both levels.
  DLR_deleteBulkRequest(&noRequest);
  DLR_deleteBulkResponse(nullptr);
  DLR_VEC_BULK_RESPONSE* noResponse = nullptr;
  DLR_deleteBulkResponse(&noResponse);
  EXPECT_EQ(DLR_createBulkResponse(nullptr), nullptr);

  // The handle is valid here but its request vector is null, so checking the handle alone is not
  // enough. The record lives on the stack and must not go to DLR_bulkDelete.
  DLR_BULK_RECORD empty{nullptr, nullptr};
  EXPECT_EQ(DLR_bulkSetRequestAddress(&empty, 0, "a"), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_bulkGetCount(&empty), 0u);
}

TEST(BulkVectorTest, ZeroAndAbsurdCounts) {
  DLR_BULK none = DLR_bulkCreate(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(DLR_bulkGetCount(none), 0u);
  // An empty record still has a request vector, so index 0 is a size error and not a handle error.
  EXPECT_EQ(DLR_bulkSetRequestAddress(none, 0, "a"), DL_SIZE_MISMATCH);
  DLR_bulkDelete(none);

  EXPECT_EQ(DLR_bulkCreate(std::numeric_limits<size_t>::max()), nullptr);
  // Half the 64-bit range times an entry size of more than two bytes overflows, so the size must
  // be checked before it is used to allocate.
  EXPECT_EQ(DLR_createBulkRequest(std::numeric_limits<uint64_t>::max() / 2), nullptr);

  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(2);
  ASSERT_NE(request, nullptr);
  DLR_deleteBulkRequest(&request);
  EXPECT_EQ(request, nullptr);
}

TEST(BulkCallTest, NullRecordAnswersInvalidHandleWithoutTouchingClient) {
  int client = 0;  // never dereferenced
  EXPECT_EQ(DLR_clientBulkReadSync(&client, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientBulkWriteSync(&client, nullptr, "t"), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientBulkCreateSync(nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientBulkDeleteSync(nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientBulkBrowseSync(nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientBulkMetadataSync(nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
}
