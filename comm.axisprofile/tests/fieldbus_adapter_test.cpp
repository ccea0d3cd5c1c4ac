/*
 * Checks the CoE and SoE fieldbus adapters, their request builders and their answer readers. Calls
 * through the fixture's adapters travel over a client and an in-process data layer to a fake
 * master, whose answers can be replaced by injected ones; other tests pass hand-built FlatBuffers
 * straight to the decoders. Tables are largely addressed by field number through vt(), which ties
 * the checks to the layout on the wire. Outputs are often preset with marker values, so that a
 * refusal can be seen to leave them alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "comm/axisprofile/device_fbs_data_helper.h"
#include "comm/axisprofile/fieldbus_adapter.h"
#include "comm/axisprofile/profile_records.h"
#include "fake_master.h"
#include "fieldbus_adapter_test_access.h"
#include "slave_config_info_generated.h"
#include "trace_capture.h"

using namespace comm::axisprofile;
using axprof_test::InjectedAnswer;
using axprof_test::vt;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

constexpr uint16_t SLAVE = 1001;
const char* const SDO_NODE = "/device_access/coe/sdo";
const char* const SOE_NODE = "/device_access/soe/parameter";

// Where an answer in FlatBuffers is expected, this value has the wrong variant type and must be
// refused before any table is read.
Variant stringValue(const char* text) {
  Variant v;
  v.setValue(text);
  return v;
}

// Root table with the given sub-tables: field -> list of (field, u32 value) in the sub-table.
Variant rootWith(const std::vector<std::pair<int, std::vector<std::pair<int, uint32_t>>>>& tables,
                 bool asU16 = false) {
  // As an example, {{1, {{0, 5}}}} gives a root whose field 1 is a table with 5 in its field 0.
  flatbuffers::FlatBufferBuilder b;
  // AddElement() leaves out a value equal to its default; forcing defaults keeps a field that a
  // case gives as 0 present.
  b.ForceDefaults(true);
  // The sub-tables are finished before the root is started, because FlatBuffers tables cannot be
  // built inside one another; their offsets wait here.
  std::vector<std::pair<int, flatbuffers::uoffset_t>> offsets;
  for (const auto& [field, values] : tables) {
    const auto start = b.StartTable();
    for (const auto& [f, v] : values) {
      // The width belongs to the layout: the master state cases with fields use 16 bits, the
      // status cases 32 bits.
      if (asU16) {
        b.AddElement<uint16_t>(vt(f), static_cast<uint16_t>(v), 0);
      } else {
        b.AddElement<uint32_t>(vt(f), v, 0);
      }
    }
    offsets.emplace_back(field, b.EndTable(start));
  }
  const auto root = b.StartTable();
  for (const auto& [field, offset] : offsets) b.AddOffset(vt(field), flatbuffers::Offset<void>(offset));
  return axprof_test::flatbufferValue(b, b.EndTable(root));
}

// Builds a parameter answer. The data vector belongs in field 0 of the response for CoE and in
// field 1 for SoE, hence dataField. With withRequest the root carries a request in field 0 as
// well, which the parameter readers refuse.
Variant bytesResponse(const std::vector<uint8_t>& bytes, int dataField, bool withRequest = false) {
  flatbuffers::FlatBufferBuilder b;
  const auto vec = b.CreateVector(bytes);
  auto start = b.StartTable();
  b.AddOffset(vt(dataField), vec);
  const auto response = b.EndTable(start);
  flatbuffers::uoffset_t request = 0;
  if (withRequest) {
    start = b.StartTable();
    b.AddElement<uint8_t>(vt(0), 2, 0);
    request = b.EndTable(start);
  }
  const auto root = b.StartTable();
  b.AddOffset(vt(1), flatbuffers::Offset<void>(response));
  if (withRequest) b.AddOffset(vt(0), flatbuffers::Offset<void>(request));
  return axprof_test::flatbufferValue(b, b.EndTable(root));
}

// GoogleTest builds a new fixture for each test, so slaves, injected answers and request counts
// never carry over from one test to the next.
class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& slave = env.master().slaves[SLAVE];
    // Two bytes on purpose: reads with a longer length show what happens to the rest of the
    // buffer.
    slave.sdo[{0x6061, 0}] = {0x08, 0x00};
    slave.soe[{0, 47}] = {1, 2, 3, 4};
    // Differs from the fake's default state 8, so a slave read that returned the default would
    // show.
    slave.state = 4;
    slave.status = 0xABCD;
    slave.dcOutputDelay = 250000;
    slave.dcShift = 1000;
    client.reset(env.createClient());
    trace.setConstantProfileData("ax1", APR_TYPE_COE);
    coe.setDatalayer(client.get());
    coe.setFieldbusMasterAddress(env.master().masterAddress());
    // The retry test goes through 50 waits in a row; 1 ms each keeps it short.
    FieldbusAdapterTestAccess::setRetryWaitMs(coe, 1);
    soe.setDatalayer(client.get());
    soe.setFieldbusMasterAddress(env.master().masterAddress());
    FieldbusAdapterTestAccess::setRetryWaitMs(soe, 1);
  }

  // Declared first and so destroyed last: the client comes from this environment, and the adapters
  // hold a raw pointer to the client.
  axprof_test::DatalayerEnv env;
  std::unique_ptr<comm::datalayer::IClient> client;
  ProfileTrace trace;
  FieldbusAdapterCoE coe{&trace};
  FieldbusAdapterSoE soe{&trace};
};

}  // namespace

TEST_F(AdapterTest, SdoReadCopiesTheAnswerAndKeepsTheRestOfTheBuffer) {
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // For CoE a shorter answer is a success: two bytes arrive for a length of 4 and nothing is
  // padded with zeros. A caller that reads all four bytes must preset the buffer.
  ASSERT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 4, buffer), APR_OK);
  EXPECT_EQ(buffer[0], 0x08);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(buffer[2], 0xEE);
  EXPECT_EQ(buffer[3], 0xEE);
}

TEST_F(AdapterTest, SdoAnswerLargerThanTheBufferIsRefusedWithoutWriting) {
  axprof_test::TraceCapture capture;
  env.master().slaves[SLAVE].sdo[{0x2000, 1}] = {1, 2, 3, 4, 5};
  uint8_t buffer[4] = {9, 9, 9, 9};
  // The size is compared before copying, so five bytes for a length of 4 are refused as a whole
  // instead of being cut to the first four.
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x2000, 1), 4, buffer), APR_FIELDBUS);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_TRUE(capture.contains("Received FB has wrong data size! Act: 5 Exp: 4"));
}

TEST_F(AdapterTest, SdoWriteThenReadBackAndAbortIsADatalayerError) {
  const uint8_t mode = 9;
  ASSERT_EQ(coe.writeSingleParamSync(WriteParameterRequestDataCanopen(&mode, 1, SLAVE, 0x6060, 0)), APR_OK);
  // The key is spelled with make_pair because the preprocessor would split the macro's arguments
  // at a comma inside braces. The explicit types give exactly the key type of the map.
  EXPECT_EQ(env.master().slaves[SLAVE].sdo[std::make_pair(uint16_t{0x6060}, uint8_t{0})], std::vector<uint8_t>{9});
  uint8_t out = 0;
  // Object 0x1234 was never stored and address 77 has no slave. Both failures come from the
  // master's side and reach the caller as the same code.
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x1234, 0), 1, &out), APR_DL_ERROR);
  EXPECT_EQ(coe.writeSingleParamSync(WriteParameterRequestDataCanopen(&mode, 1, 77, 0x6060, 0)), APR_DL_ERROR);
}

TEST_F(AdapterTest, SdoRequestCarriesEveryFieldEvenAtItsDefault) {
  Variant v;
  // Only builds the request; nothing is sent, so the table can be inspected as it would go out.
  FieldbusAdapterCoE::generateParamReadRequestFlatbuffer(&v, ReadParameterRequestDataCanopen(1001, 0x6061, 0));
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(v.getData());
  const auto* request = root->GetPointer<const flatbuffers::Table*>(vt(0));
  ASSERT_NE(request, nullptr);
  // Field 1 is the place of the response and has to stay absent in a request.
  EXPECT_FALSE(root->CheckField(vt(1)));
  EXPECT_EQ(request->GetField<uint8_t>(vt(0), 0), 2);
  EXPECT_EQ(request->GetField<uint16_t>(vt(1), 0), 1001);
  EXPECT_EQ(request->GetField<uint16_t>(vt(2), 0), 0x6061);
  // Subindex 0 equals the default, so reading the value could not tell a written field from a
  // missing one; only the presence check can.
  EXPECT_TRUE(request->CheckField(vt(3)));
  EXPECT_EQ(request->GetField<uint32_t>(vt(4), 0), 1u);
  // A read carries no data field, whereas the write below has one even for zero bytes.
  EXPECT_FALSE(request->CheckField(vt(5)));
  EXPECT_EQ(request->GetField<uint32_t>(vt(6), 0), 64u);
  FieldbusAdapterCoE::generateParamWriteRequestFlatbuffer(&v, WriteParameterRequestDataCanopen(nullptr, 0, 1, 2, 3));
  // The value has been filled anew, so the table is fetched again; pointers into the earlier
  // buffer must not be used from here on.
  request = flatbuffers::GetRoot<flatbuffers::Table>(v.getData())->GetPointer<const flatbuffers::Table*>(vt(0));
  const auto* data = request->GetPointer<const flatbuffers::Vector<uint8_t>*>(vt(5));
  ASSERT_NE(data, nullptr);
  // A null pointer with size 0 is valid input and gives an empty vector instead of a missing one.
  EXPECT_EQ(data->size(), 0u);
}

TEST_F(AdapterTest, SoeWriteAlwaysWritesTheValueElementWithMaxLength8) {
  Variant v;
  const uint8_t bytes[2] = {5, 6};
  FieldbusAdapterSoE::generateParamWriteRequestFlatbuffer(&v, WriteParameterRequestDataSercos(bytes, 2, 1001, 0, 47));
  const auto* request = flatbuffers::GetRoot<flatbuffers::Table>(v.getData())->GetPointer<const flatbuffers::Table*>(vt(0));
  // The write record is constructed without an element argument; the builder supplies 0x40 itself.
  EXPECT_EQ(request->GetField<uint8_t>(vt(3), 0), 0x40);
  // The maximum length is 8 although only two bytes are written, so it does not follow the data
  // size.
  EXPECT_EQ(request->GetField<uint32_t>(vt(6), 0), 8u);
  EXPECT_TRUE(request->CheckField(vt(2)));
  ASSERT_EQ(soe.writeSingleParamSync(WriteParameterRequestDataSercos(bytes, 2, SLAVE, 0, 47)), APR_OK);
  // The outer parentheses keep the macro from splitting the expected vector at its comma.
  EXPECT_EQ(env.master().slaves[SLAVE].soe[std::make_pair(uint8_t{0}, uint16_t{47})], (std::vector<uint8_t>{5, 6}));
}

TEST_F(AdapterTest, SoeReadRequestCarriesEveryFieldEvenAtItsDefault) {
  Variant v;
  ASSERT_EQ(FieldbusAdapterSoE::generateParamReadRequestFlatbuffer(&v, ReadParameterRequestDataSercos(1001, 0, 47, 0x40)),
            APR_OK);
  ASSERT_EQ(v.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(v.getData());
  const auto* request = root->GetPointer<const flatbuffers::Table*>(vt(0));
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(root->CheckField(vt(1)));
  EXPECT_EQ(request->GetField<uint8_t>(vt(0), 0), 2);
  EXPECT_EQ(request->GetField<uint16_t>(vt(1), 0), 1001);
  EXPECT_TRUE(request->CheckField(vt(2)));
  // Drive 0 is read with a default of 1, so a field that was left out would yield 1 and fail here.
  EXPECT_EQ(request->GetField<uint8_t>(vt(2), 1), 0);
  EXPECT_EQ(request->GetField<uint8_t>(vt(3), 0), 0x40);
  EXPECT_EQ(request->GetField<uint16_t>(vt(4), 0), 47);
  EXPECT_FALSE(request->CheckField(vt(5)));
  EXPECT_EQ(request->GetField<uint32_t>(vt(6), 0), 64u);
}

// A CANopen record read as a Sercos one would name another parameter: it is
// refused before anything is sent.
TEST_F(AdapterTest, SoeAccessRefusesACanopenRecordAndSendsNothing) {
  const uint8_t value = 7;
  const WriteParameterRequestDataCanopen write(&value, 1, SLAVE, 0x6060, 0);
  const ReadParameterRequestDataCanopen read(SLAVE, 0x6061, 0);
  // Compared again at the end: an unchanged count shows that all four calls were refused before
  // reaching the master.
  const int before = env.master().requests.load();
  uint8_t out[2] = {0xEE, 0xEE};
  EXPECT_EQ(soe.writeSingleParamSync(write), APR_INVALID_ARGUMENT);
  EXPECT_EQ(soe.readSingleParamSync(read, 2, out), APR_INVALID_ARGUMENT);
  ParameterResponseCallbackData record;
  EXPECT_EQ(soe.writeSingleParamAsync(&record, write), APR_INVALID_ARGUMENT);
  EXPECT_EQ(soe.readSingleParamAsync(&record, read), APR_INVALID_ARGUMENT);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(env.master().requests.load(), before);
}

TEST_F(AdapterTest, SoeAnswersAndTheirListHeaders) {
  struct Case {
    std::vector<uint8_t> answer;
    size_t length;
    AxisProfileResult result;
    std::vector<uint8_t> expected;  // the first bytes of the buffer afterwards
  };
  // At length 4 the four bytes match exactly and are copied as they are. At length 20 the answer
  // is taken as a list, whose 4-byte header starts with the byte count in little endian: {4, 0, 8,
  // 0} announces 4 and four bytes follow, while {6, 0, 8, 0} announces 6 and is refused. Three
  // bytes cannot hold a header. The 24 bytes exceed 20 and give APR_FIELDBUS, although their count
  // 0x0101 = 257 would not match either, so the size is judged before the header.
  const Case cases[] = {
      {{1, 2, 3, 4}, 4, APR_OK, {1, 2, 3, 4}},
      {{4, 0, 8, 0, 0xA, 0xB, 0xC, 0xD}, 20, APR_OK, {0xA, 0xB, 0xC, 0xD, 0xEE}},
      {{6, 0, 8, 0, 0xA, 0xB, 0xC, 0xD}, 20, APR_LIST_MISMATCH, {0xEE}},
      {{1, 0, 1}, 20, APR_LIST_MISMATCH, {0xEE}},
      {std::vector<uint8_t>(24, 1), 20, APR_FIELDBUS, {0xEE}},
  };
  for (const Case& c : cases) {
    env.master().slaves[SLAVE].soe[{0, 100}] = c.answer;
    std::vector<uint8_t> buffer(32, 0xEE);
    EXPECT_EQ(soe.readSingleParamSync(ReadParameterRequestDataSercos(SLAVE, 0, 100, 0x40), c.length, buffer.data()),
              c.result);
    // In the second case the fifth byte is still 0xEE: only the four data bytes are copied,
    // without the header.
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(buffer[i], c.expected[i]) << i;
  }
}

TEST_F(AdapterTest, InvalidAddressIsRetriedOnSynchronousReadsOnly) {
  // Ten refusals stay within the 50 retries, so the eleventh request gets the real answer and the
  // caller sees nothing but success.
  for (int i = 0; i < 10; ++i) env.master().inject(SDO_NODE, InjectedAnswer{DL_INVALID_ADDRESS, std::nullopt});
  uint8_t out[2] = {};
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 2, out), APR_OK);
  EXPECT_EQ(out[0], 8);

  // One first attempt plus 50 retries make 51 requests. With only 50 injected answers the last
  // attempt would succeed; with 51 all are used up and none is left for the next step.
  for (int i = 0; i < 51; ++i) env.master().inject(SDO_NODE, InjectedAnswer{DL_INVALID_ADDRESS, std::nullopt});
  const int before = env.master().requests.load();
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 2, out), APR_DL_ERROR);
  EXPECT_EQ(env.master().requests.load() - before, 51);

  // A timeout is handed back after a single request; it is not repeated like an invalid address.
  env.master().inject(SDO_NODE, InjectedAnswer{DL_TIMEOUT, std::nullopt});
  const int beforeTimeout = env.master().requests.load();
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 2, out), APR_DL_ERROR);
  EXPECT_EQ(env.master().requests.load() - beforeTimeout, 1);

  // The asynchronous path does not retry: the code goes into the record as it came, while the call
  // itself has returned APR_OK.
  env.master().inject(SDO_NODE, InjectedAnswer{DL_INVALID_ADDRESS, std::nullopt});
  ParameterResponseCallbackData record;
  ASSERT_EQ(coe.readSingleParamAsync(&record, ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0)), APR_OK);
  // The acquire load makes the result and value readable without a lock once the flag is seen.
  ASSERT_TRUE(axprof_test::eventually([&] { return record.received.load(std::memory_order_acquire); }));
  EXPECT_EQ(record.result, DlResult(DL_INVALID_ADDRESS));
}

TEST_F(AdapterTest, AsynchronousReadAndWriteFillTheRecord) {
  ParameterResponseCallbackData record;
  ASSERT_EQ(coe.readSingleParamAsync(&record, ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0)), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return record.received.load(std::memory_order_acquire); }));
  uint8_t out[2] = {};
  // The asynchronous call stores the raw answer in the record; unpacking it into a buffer is a
  // separate step for the caller.
  EXPECT_EQ(coe.getParamResponseData(&record.value, 2, out), APR_OK);
  EXPECT_EQ(out[0], 8);

  const uint8_t value = 3;
  // The record may be used again here because its first answer has arrived.
  ASSERT_EQ(coe.writeSingleParamAsync(&record, WriteParameterRequestDataCanopen(&value, 1, SLAVE, 0x6060, 0)), APR_OK);
  ASSERT_TRUE(axprof_test::eventually([&] { return record.received.load(std::memory_order_acquire); }));
  EXPECT_EQ(record.result, DlResult(DL_OK));
  // Answered without a value: the record still holds the request, which unpacks as a request.
  EXPECT_EQ(coe.getParamResponseData(&record.value, 2, out), APR_FIELDBUS);
  EXPECT_EQ(coe.readSingleParamAsync(nullptr, ReadParameterRequestDataCanopen()), APR_NULL_POINTER);
  EXPECT_EQ(coe.readSingleParamAsync(&record, ReadParameterRequestDataSercos()), APR_INVALID_ARGUMENT);
}

// A request record of the other protocol is refused before anything is sent:
// read as a CANopen record, its fields would name another object.
TEST_F(AdapterTest, SdoAccessRefusesASercosRecordAndSendsNothing) {
  const uint8_t value = 7;
  // The IDN equals an object index used in the CANopen tests, so a request sent by mistake would
  // look plausible. That is why the master's log is compared and not just the return code.
  const WriteParameterRequestDataSercos write(&value, 1, SLAVE, 0, 0x6060);
  const ReadParameterRequestDataSercos read(SLAVE, 0, 0x6061);
  const std::vector<std::string> before = env.master().sdoLog();
  uint8_t out[2] = {0xEE, 0xEE};
  EXPECT_EQ(coe.writeSingleParamSync(write), APR_INVALID_ARGUMENT);
  EXPECT_EQ(coe.readSingleParamSync(read, 2, out), APR_INVALID_ARGUMENT);
  ParameterResponseCallbackData record;
  EXPECT_EQ(coe.writeSingleParamAsync(&record, write), APR_INVALID_ARGUMENT);
  EXPECT_EQ(coe.readSingleParamAsync(&record, read), APR_INVALID_ARGUMENT);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(env.master().sdoLog(), before);
}

TEST_F(AdapterTest, MalformedParameterAnswersGiveTheirCodes) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(flatbuffers::Offset<void>(b.EndTable(b.StartTable())));
  Variant tiny;
  // The root offset 4 lies inside the buffer but leads to zeros, which do not form a table.
  const uint8_t eight[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  tiny.setFlatbuffers(eight, sizeof(eight));
  Variant garbage;
  // Read as a little-endian root offset, the first four bytes give 0x7FFFFFFF, far beyond the 16
  // bytes. Following it without verification would access foreign memory.
  const uint8_t junk[16] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(junk, sizeof(junk));
  struct Case {
    const char* name;
    Variant answer;
    AxisProfileResult result;
  };
  // The codes separate three stages: a variant that is not FlatBuffers gives APR_INVALID_DATA,
  // FlatBuffers that fail verification give APR_DL_WRONG_TYPE, and a well-formed answer that
  // carries a request gives APR_FIELDBUS.
  const Case cases[] = {
      {"string", stringValue("x"), APR_INVALID_DATA},
      {"eight bytes", tiny, APR_DL_WRONG_TYPE},
      {"garbage", garbage, APR_DL_WRONG_TYPE},
      {"request echoed", bytesResponse({1}, 0, true), APR_FIELDBUS},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(coe.getParamResponseData(&c.answer, 4, out), c.result) << c.name;
    EXPECT_EQ(soe.getParamResponseData(&c.answer, 4, out), c.result) << c.name;
    EXPECT_EQ(out[0], 7) << c.name;
  }
  uint8_t out[4] = {7, 7, 7, 7};
  EXPECT_EQ(coe.getParamResponseData(nullptr, 4, out), APR_INVALID_DATA);
  // A valid root without request and response counts as a success that copies nothing. APR_OK
  // alone therefore does not prove that the buffer was filled.
  const Variant noResponse = rootWith({});
  EXPECT_EQ(coe.getParamResponseData(&noResponse, 4, out), APR_OK);
  EXPECT_EQ(out[0], 7);
  // A real answer of the master that is not FlatBuffers.
  env.master().inject(SDO_NODE, InjectedAnswer{DL_OK, stringValue("not fb")});
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 4, out), APR_INVALID_DATA);
}

// A caller without a buffer: an answer that brings no bytes is still a
// success; one that would be copied is refused as a missing pointer.
TEST_F(AdapterTest, MissingBufferIsRefusedOnlyWhenBytesWouldBeCopied) {
  struct Case {
    const char* name;
    IFieldbusAdapter* adapter;
    Variant answer;
    size_t length;
    AxisProfileResult result;
  };
  // Size and list checks come before the pointer check: five bytes for a length of 4 give
  // APR_FIELDBUS although the buffer is missing too. An empty SoE answer is complete at length 0,
  // but at length 4 it is too short for a list header. The list {0, 0, 8, 0} announces zero bytes,
  // so there is nothing to copy and no buffer is needed.
  const Case cases[] = {
      {"CoE, no data bytes", &coe, bytesResponse({}, 0), 4, APR_OK},
      {"CoE, two bytes", &coe, bytesResponse({1, 2}, 0), 4, APR_NULL_POINTER},
      {"CoE, more than the length", &coe, bytesResponse({1, 2, 3, 4, 5}, 0), 4, APR_FIELDBUS},
      {"SoE, empty answer of length 0", &soe, bytesResponse({}, 1), 0, APR_OK},
      {"SoE, empty answer shorter than a list", &soe, bytesResponse({}, 1), 4, APR_LIST_MISMATCH},
      {"SoE, empty list", &soe, bytesResponse({0, 0, 8, 0}, 1), 8, APR_OK},
      {"SoE, list of two bytes", &soe, bytesResponse({2, 0, 8, 0, 9, 9}, 1), 8, APR_NULL_POINTER},
      {"SoE, exact length", &soe, bytesResponse({1, 2}, 1), 2, APR_NULL_POINTER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.adapter->getParamResponseData(&c.answer, c.length, nullptr), c.result) << c.name;
}

TEST_F(AdapterTest, StateReads) {
  struct Case {
    uint16_t state;
    const char* text;
  };
  // The codes 6 and 200 have no name: the read still succeeds and replaces the earlier text with
  // an empty one, so a caller must be ready for an empty state.
  for (const Case& c : {Case{8, "op"}, Case{3, "bootstrap"}, Case{6, ""}, Case{200, ""}}) {
    env.master().masterState = c.state;
    std::string text = "before";
    ASSERT_EQ(coe.readFieldbusMasterStateSync(&text), APR_OK);
    EXPECT_EQ(text, c.text);
  }
  std::string text = "before";
  ReadSlaveStateDataBase slave;
  slave.data.address = SLAVE;
  ASSERT_EQ(coe.readSlaveStateSync(slave, &text), APR_OK);
  EXPECT_EQ(text, "safeop");
  // No place for the text: refused before anything is asked (the answer
  // would be written through the null pointer).
  EXPECT_EQ(coe.readSlaveStateSync(slave, nullptr), APR_NULL_POINTER);
  EXPECT_EQ(coe.readFieldbusMasterStateSync(nullptr), APR_NULL_POINTER);
}

TEST_F(AdapterTest, MalformedStateAndStatusAnswersLeaveTheOutputs) {
  const std::string masterState = "/admin/fieldbus_status/master_state";
  const std::string masterStatus = "/admin/fieldbus_status/master_status";
  struct Case {
    const char* name;
    std::string node;
    Variant answer;
    AxisProfileResult result;
  };
  // The two readers judge a missing field differently. A state answer without a state is APR_OK
  // and keeps the caller's text, so the text needs a sensible value beforehand; a status answer
  // without a status is APR_FIELDBUS. In both readers a string gives APR_INVALID_DATA.
  const Case cases[] = {
      {"state: request instead of response", masterState, rootWith({{0, {{1, 1}}}}, true), APR_FIELDBUS},
      {"state: empty root", masterState, rootWith({}), APR_OK},
      {"state: response without state", masterState, rootWith({{1, {}}}, true), APR_OK},
      {"state: string", masterState, stringValue("x"), APR_INVALID_DATA},
      {"status: table without status", masterStatus, rootWith({{0, {}}}), APR_FIELDBUS},
      {"status: empty root", masterStatus, rootWith({}), APR_FIELDBUS},
      {"status: string", masterStatus, stringValue("x"), APR_INVALID_DATA},
  };
  axprof_test::TraceCapture capture;
  int checkTraces = 0;
  for (const Case& c : cases) {
    capture.clear();
    // The answer serves one read only, so each case starts with nothing left over from the one
    // before.
    env.master().inject(c.node, InjectedAnswer{DL_OK, c.answer});
    // An answer the checks refuse is traced under the operation that reads it.
    const char* reader = c.node == masterState ? "getReadMasterStateResponseData" : "getReadMasterStatusResponseData";
    if (c.node == masterState) {
      std::string text = "kept";
      EXPECT_EQ(coe.readFieldbusMasterStateSync(&text), c.result) << c.name;
      EXPECT_EQ(text, "kept") << c.name;
    } else {
      uint32_t status = 77;
      EXPECT_EQ(coe.readFieldbusMasterStatusSync(status), c.result) << c.name;
      EXPECT_EQ(status, 77u) << c.name;
    }
    for (const axprof_test::TraceRecord& t : capture.records()) {
      // Only records with this text are held to the name of the reader.
      if (t.text.find("Fieldbus Error") == std::string::npos) continue;
      ++checkTraces;
      EXPECT_EQ(t.function, reader) << c.name << ": " << t.text;
    }
  }
  // Five of the seven cases are refused. Without this lower bound the name check above would also
  // pass if no record had matched at all.
  EXPECT_GE(checkTraces, 5);
  uint32_t status = 0;
  // The injected answers are used up, so this read reaches the fake master's own status.
  ASSERT_EQ(coe.readFieldbusMasterStatusSync(status), APR_OK);
  EXPECT_EQ(status, 0x11u);
}

TEST_F(AdapterTest, SlaveStatusWithRequestEchoAndDcInfo) {
  ReadSlaveStateDataBase slave;
  slave.data.address = SLAVE;
  // Contains a request next to the response, which the status read accepts, unlike the parameter
  // reads. The first read consumes it; the second gets 0xABCD from the slave itself.
  env.master().inject("/device_access/slave_status",
                      InjectedAnswer{DL_OK, rootWith({{0, {{1, SLAVE}}}, {1, {{0, 0x1234}}}})});
  uint32_t status = 0;
  EXPECT_EQ(coe.readSlaveStatusSync(slave, status), APR_OK);
  EXPECT_EQ(status, 0x1234u);
  EXPECT_EQ(coe.readSlaveStatusSync(slave, status), APR_OK);
  EXPECT_EQ(status, 0xABCDu);
  DcConfigInfo info;
  ASSERT_EQ(coe.readSlaveDcConfigInfoSync(SLAVE, info), APR_OK);
  EXPECT_TRUE(info.dcActive);
  EXPECT_EQ(info.dcTimeForOutputDelay, 250000u);
  EXPECT_EQ(info.sync0ShiftTime, 1000u);
  env.master().slaves[SLAVE].dcActive = false;
  ASSERT_EQ(coe.readSlaveDcConfigInfoSync(SLAVE, info), APR_OK);
  EXPECT_FALSE(info.dcActive);
  // Switching the distributed clock off does not clear the times, so a reader must look at
  // dcActive before using them.
  EXPECT_EQ(info.dcTimeForOutputDelay, 250000u);
}

TEST_F(AdapterTest, WithoutClientEveryReadIsANullPointer) {
  FieldbusAdapterCoE sut(&trace);
  uint32_t status = 5;
  std::string text = "t";
  DcConfigInfo info;
  uint8_t buffer[1];
  EXPECT_EQ(sut.readFieldbusMasterStatusSync(status), APR_NULL_POINTER);
  EXPECT_EQ(sut.readFieldbusMasterStateSync(&text), APR_NULL_POINTER);
  EXPECT_EQ(sut.readSlaveDcConfigInfoSync(1, info), APR_NULL_POINTER);
  EXPECT_EQ(sut.writeSingleParamSync(WriteParameterRequestDataCanopen()), APR_NULL_POINTER);
  // This adapter has a client and lacks only the buffer; the next line is the reverse. Either one
  // missing is enough for the refusal.
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 1, nullptr), APR_NULL_POINTER);
  EXPECT_EQ(sut.readSingleParamSync(ReadParameterRequestDataCanopen(), 1, buffer), APR_NULL_POINTER);
  EXPECT_EQ(status, 5u);
}

// Only the synchronous write names what is missing; the reads and the
// asynchronous calls trace the bare null-pointer text.
TEST_F(AdapterTest, NullPointerTracesOfTheParameterCalls) {
  FieldbusAdapterCoE noClient(&trace);
  FieldbusAdapterSoE noClientSoE(&trace);
  uint8_t buffer[1];
  ParameterResponseCallbackData record;
  axprof_test::TraceCapture capture;
  // Returns the text of the newest record. The capture is not cleared between the calls, so a text
  // check has to follow its call directly.
  auto lastText = [&] { return capture.records().empty() ? std::string() : capture.records().back().text; };
  // Compares the end of the text, because a plain search for "; Null-Pointer" would also accept
  // the longer form that names the client.
  auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  EXPECT_EQ(noClient.writeSingleParamSync(WriteParameterRequestDataCanopen()), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer: Datalayer Client")) << lastText();
  EXPECT_EQ(noClientSoE.writeSingleParamSync(WriteParameterRequestDataSercos()), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer: Datalayer Client")) << lastText();
  EXPECT_EQ(coe.readSingleParamSync(ReadParameterRequestDataCanopen(SLAVE, 0x6061, 0), 1, nullptr), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClientSoE.readSingleParamSync(ReadParameterRequestDataSercos(), 1, buffer), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClient.readSingleParamAsync(&record, ReadParameterRequestDataCanopen()), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(coe.writeSingleParamAsync(nullptr, WriteParameterRequestDataCanopen()), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  // Client and record are both missing here, and the trace is still the bare text.
  EXPECT_EQ(noClientSoE.readSingleParamAsync(nullptr, ReadParameterRequestDataSercos()), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  // The master and slave reads without a client.
  uint32_t status = 0;
  std::string text;
  DcConfigInfo info;
  EXPECT_EQ(noClient.readFieldbusMasterStatusSync(status), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClient.readSlaveStatusSync(ReadSlaveStateDataBase{}, status), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClient.readFieldbusMasterStateSync(&text), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClient.readSlaveStateSync(ReadSlaveStateDataBase{}, &text), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
  EXPECT_EQ(noClient.readSlaveDcConfigInfoSync(SLAVE, info), APR_NULL_POINTER);
  EXPECT_TRUE(endsWith(lastText(), "; Null-Pointer")) << lastText();
}

TEST(AdapterFactory, ChoosesByProfileTypeAndRefusesOthers) {
  ProfileBasicInfo info;
  // A marker address that is compared but never dereferenced; it shows that a refused call does
  // not write the out pointer.
  IFieldbusAdapter* adapter = reinterpret_cast<IFieldbusAdapter*>(0x1);
  // A default-constructed info names neither CoE nor SoE, so there is no adapter to choose.
  EXPECT_EQ(FieldbusAdapterFactory::createFieldbusAdapter(info, &adapter), APR_NOT_SUPPORTED);
  EXPECT_EQ(adapter, reinterpret_cast<IFieldbusAdapter*>(0x1));
  info.profileType = APR_TYPE_COE;
  ASSERT_EQ(FieldbusAdapterFactory::createFieldbusAdapter(info, &adapter), APR_OK);
  EXPECT_NE(dynamic_cast<FieldbusAdapterCoE*>(adapter), nullptr);
  // The adapter belongs to the caller, who has to delete it before the pointer is overwritten by
  // the next call.
  delete adapter;
  info.profileType = APR_TYPE_SOE;
  ASSERT_EQ(FieldbusAdapterFactory::createFieldbusAdapter(info, &adapter), APR_OK);
  EXPECT_NE(dynamic_cast<FieldbusAdapterSoE*>(adapter), nullptr);
  delete adapter;
}

// The type is checked first; a known type without a place for the adapter
// makes none (writing through the null out pointer would end the process),
// and a request builder without a value to fill builds nothing.
TEST(AdapterFactory, NullOutPointersAreRefusedAfterTheTypeCheck) {
  ProfileBasicInfo info;
  EXPECT_EQ(FieldbusAdapterFactory::createFieldbusAdapter(info, nullptr), APR_NOT_SUPPORTED);
  for (AxisProfileType type : {APR_TYPE_SOE, APR_TYPE_COE}) {
    info.profileType = type;
    EXPECT_EQ(FieldbusAdapterFactory::createFieldbusAdapter(info, nullptr), APR_NULL_POINTER) << type;
  }
  EXPECT_EQ(FieldbusAdapterSoE::generateParamReadRequestFlatbuffer(nullptr, ReadParameterRequestDataSercos()),
            APR_NULL_POINTER);
  EXPECT_EQ(FieldbusAdapterSoE::generateParamWriteRequestFlatbuffer(nullptr, WriteParameterRequestDataSercos()),
            APR_NULL_POINTER);
  EXPECT_EQ(FieldbusAdapterCoE::generateParamReadRequestFlatbuffer(nullptr, ReadParameterRequestDataCanopen()),
            APR_NULL_POINTER);
  EXPECT_EQ(FieldbusAdapterCoE::generateParamWriteRequestFlatbuffer(nullptr, WriteParameterRequestDataCanopen()),
            APR_NULL_POINTER);
}

TEST(DeviceRecords, RequestsCarryAddressTypeAndAddressAlways) {
  Variant v;
  DeviceFbsDataHelper::generateAddressRequest(0x1234, v);
  // Looks the table up on every use, since each builder call below fills the value anew and
  // earlier pointers would be stale.
  auto request = [&] {
    return flatbuffers::GetRoot<flatbuffers::Table>(v.getData())->GetPointer<const flatbuffers::Table*>(vt(0));
  };
  EXPECT_EQ(request()->GetField<uint8_t>(vt(0), 0), 2);
  EXPECT_EQ(request()->GetField<uint16_t>(vt(1), 0), 0x1234);
  DeviceFbsDataHelper::generateAddressRequest(0, v);
  // Address 0 is the default, so its presence has to be checked instead of its value.
  EXPECT_TRUE(request()->CheckField(vt(1)));
  DeviceFbsDataHelper::generateReadSlaveStateFlatbuffer(&v, ReadSlaveStateData{5});
  EXPECT_TRUE(request()->CheckField(vt(2)));
  EXPECT_EQ(request()->GetField<uint16_t>(vt(1), 9), 5);
  DeviceFbsDataHelper::generateReadSlaveDcCfgInfoFlatbuffer(&v, 70000);
  // The address field has 16 bits: 70000 goes out as 70000 - 65536 = 4464. Callers have to stay
  // within 65535 to reach the slave they mean.
  EXPECT_EQ(request()->GetField<uint16_t>(vt(1), 0), 4464);
}

TEST(DeviceRecords, RequestBuffersHaveTheirSizesAndABuilderWithoutValueFails) {
  Variant v;
  ASSERT_EQ(DeviceFbsDataHelper::generateAddressRequest(0x1234, v), APR_OK);
  // Exact sizes can reveal a layout change that checks of single fields would pass over.
  EXPECT_EQ(v.getSize(), 40u);
  ASSERT_EQ(DeviceFbsDataHelper::generateReadSlaveStateFlatbuffer(&v, ReadSlaveStateData{5}), APR_OK);
  EXPECT_EQ(v.getSize(), 48u);
  // Without a value to fill the builders have nothing to write into.
  EXPECT_EQ(DeviceFbsDataHelper::generateReadSlaveStateFlatbuffer(nullptr, ReadSlaveStateData{5}), APR_NULL_POINTER);
  EXPECT_EQ(DeviceFbsDataHelper::generateReadSlaveStatusFlatbuffer(nullptr, ReadSlaveStateData{5}), APR_NULL_POINTER);
  EXPECT_EQ(DeviceFbsDataHelper::generateReadSlaveDcCfgInfoFlatbuffer(nullptr, 5), APR_NULL_POINTER);
}

// The master's configuration answer is verified field by field before its
// name and protocols are read: a damaged field the profile does not read
// refuses the answer all the same.
TEST(DeviceRecords, SlaveConfigAnswerIsVerifiedInEveryField) {
  namespace mfbs = comm::ethercat::master::fbs;
  // Builds a complete, valid answer with the generated code and, on request, spoils one vector
  // that neither the name nor the protocols depend on.
  const auto answer = [](bool damageInputs) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    const mfbs::EthercatIdentityInfo identity(2, 0x1234, 1, 99);
    const mfbs::EthercatMailboxInfo mailbox(0x1000, 128);
    const std::vector<mfbs::EthercatMemoryInfo> memories{mfbs::EthercatMemoryInfo(0, 8)};
    const auto response = mfbs::CreateSlaveConfigInfoResponseDirect(
        b, 0, 1001, 0, 0, 0, 0, 0, 0, &identity, "Drive 1", 0x14, &mailbox, &mailbox, &memories, &memories);
    const auto request = mfbs::CreateAddressedRequest(b, mfbs::Addresstype_fixed, 1001);
    b.Finish(mfbs::CreateSlaveConfigInfo(b, request, response));
    // The finished buffer is copied into a vector so that single bytes can be overwritten.
    std::vector<uint8_t> bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    if (damageInputs) {
      const auto* root = flatbuffers::GetRoot<mfbs::SlaveConfigInfo>(bytes.data());
      // The pointer to a FlatBuffers vector leads to its 32-bit element count, so this offset is
      // where the count is stored.
      const auto at = reinterpret_cast<const uint8_t*>(root->response()->inputs()) - bytes.data();
      // Claims 268435455 entries where one exists. The vector then runs past the end of the
      // buffer, which the verification must notice.
      const uint32_t count = 0x0FFFFFFF;
      std::memcpy(bytes.data() + at, &count, sizeof count);
    }
    Variant v;
    v.setFlatbuffers(bytes.data(), bytes.size());
    return v;
  };
  std::string name;
  uint32_t protocols = 0;
  ASSERT_EQ(DeviceFbsDataHelper::extractSlaveCfgInfo(answer(false), name, protocols), APR_OK);
  EXPECT_EQ(name, "Drive 1");
  EXPECT_EQ(protocols, 0x14u);
  name = "keep";
  EXPECT_EQ(DeviceFbsDataHelper::extractSlaveCfgInfo(answer(true), name, protocols), APR_DL_WRONG_TYPE);
  EXPECT_EQ(name, "keep");
}

TEST(DeviceRecords, DcAnswerInactiveKeepsBothTimes) {
  flatbuffers::FlatBufferBuilder b;
  b.ForceDefaults(true);
  auto start = b.StartTable();
  b.AddElement<uint32_t>(vt(4), 1500, 0);
  // Field 3 is not compared below. Its value differs from both neighbours, so a reader that took
  // the wrong field for a time would be caught.
  b.AddElement<uint32_t>(vt(3), 7, 0);
  b.AddElement<uint32_t>(vt(2), 250000, 0);
  b.AddElement<uint8_t>(vt(1), 1, 0);
  b.AddElement<uint8_t>(vt(0), 0, 0);
  const auto response = b.EndTable(start);
  start = b.StartTable();
  b.AddOffset(vt(1), flatbuffers::Offset<void>(response));
  const Variant answer = axprof_test::flatbufferValue(b, b.EndTable(start));
  DcConfigInfo info;
  // Preset to the opposite, so the test shows that the reader writes false and does not merely
  // leave the member alone.
  info.dcActive = true;
  ASSERT_EQ(DeviceFbsDataHelper::extractSlaveDcCfgInfo(answer, info), APR_OK);
  EXPECT_FALSE(info.dcActive);
  EXPECT_EQ(info.sync0ShiftTime, 1500u);
  EXPECT_EQ(info.dcTimeForOutputDelay, 250000u);
}

TEST(DeviceRecords, ReadersRefuseWhatTheyCannotUseAndLeaveOutputs) {
  uint32_t number = 9;
  std::string name = "keep";
  uint32_t protocols = 9;
  DcConfigInfo info;
  info.sync0ShiftTime = 9;
  // A string, an empty variant and a well-formed but empty root share one code here, whereas the
  // parameter reads of the adapters tell a wrong variant type from a bad table.
  for (const Variant& bad : {stringValue("x"), Variant(), rootWith({})}) {
    EXPECT_EQ(DeviceFbsDataHelper::extractCfgSlaveNum(bad, number), APR_DL_WRONG_TYPE);
    EXPECT_EQ(DeviceFbsDataHelper::extractSlaveCfgInfo(bad, name, protocols), APR_DL_WRONG_TYPE);
    EXPECT_EQ(DeviceFbsDataHelper::extractSlaveDcCfgInfo(bad, info), APR_DL_WRONG_TYPE);
  }
  EXPECT_EQ(number, 9u);
  EXPECT_EQ(name, "keep");
  EXPECT_EQ(info.sync0ShiftTime, 9u);
  // A response that is present but empty is valid: the missing name reads as empty and the missing
  // protocols as 0, and both replace the earlier values.
  const Variant emptyResponse = rootWith({{1, {}}});
  ASSERT_EQ(DeviceFbsDataHelper::extractSlaveCfgInfo(emptyResponse, name, protocols), APR_OK);
  EXPECT_EQ(name, "");
  EXPECT_EQ(protocols, 0u);
  // The count is field 0 of the table in field 0 of the root; unlike the other answers here, it is
  // not in field 1.
  const Variant slaves = rootWith({{0, {{0, 3}}}});
  ASSERT_EQ(DeviceFbsDataHelper::extractCfgSlaveNum(slaves, number), APR_OK);
  EXPECT_EQ(number, 3u);
}

TEST(DiagnosisRecord, RecordsFromOutsideAreVerifiedBeforeSending) {
  axprof_test::DiagnosisScope scope;
  auto record = [](uint32_t main, uint32_t detailed, const char* text) {
    flatbuffers::FlatBufferBuilder b;
    const auto description = b.CreateString(text);
    const auto start = b.StartTable();
    b.AddElement<uint32_t>(vt(0), main, 0);
    b.AddElement<uint32_t>(vt(1), detailed, 0);
    b.AddOffset(vt(2), description);
    return axprof_test::flatbufferValue(b, b.EndTable(start));
  };
  const Variant good = record(0x090F0001, 0x0C580704, "boom %s %n");
  EXPECT_EQ(Dia::sendDiagnosis(&good, "f.cpp", "fn", 1), APR_OK);
  ASSERT_EQ(scope.log->records().size(), 1u);
  EXPECT_EQ(scope.log->records()[0].text, "boom %s %n");  // the text is never taken as a format
  // Defaults are not forced in this builder, so a main value of 0 is left out of the table and the
  // record arrives without that field.
  const Variant noMain = record(0, 0x0C580704, "x");
  EXPECT_EQ(Dia::sendDiagnosis(&noMain, "f.cpp", "fn", 1), APR_DL_WRONG_TYPE);
  const Variant text = stringValue("x");
  EXPECT_EQ(Dia::sendDiagnosis(&text, "f.cpp", "fn", 1), APR_DL_WRONG_TYPE);
  Variant junk;
  const uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0x7F};
  junk.setFlatbuffers(bytes, sizeof(bytes));
  EXPECT_EQ(Dia::sendDiagnosis(&junk, "f.cpp", "fn", 1), APR_DL_WRONG_TYPE);
  EXPECT_EQ(Dia::sendDiagnosis(nullptr, "f.cpp", "fn", 1), APR_NULL_POINTER);
  // The count is still 1, so none of the four refused calls sent anything.
  EXPECT_EQ(scope.log->records().size(), 1u);
}

// Mutated answers (fixed seed): every decoder either refuses or stays
// inside the answer and the caller's buffer; run under AddressSanitizer.
TEST(AnswerDecoders, MutatedAnswersNeverReadOrWriteOutOfBounds) {
  ProfileTrace trace;
  FieldbusAdapterCoE coe(&trace);
  FieldbusAdapterSoE soe(&trace);
  // Valid answers of several shapes, so that a few changed bytes can get past the outer checks and
  // reach the deeper ones. With five seeds, each is the base of 600 rounds.
  const std::vector<Variant> seeds = {
      bytesResponse({1, 2, 3, 4, 5, 6}, 0), bytesResponse({4, 0, 8, 0, 1, 2, 3, 4}, 1),
      rootWith({{1, {{0, 5}, {1, 6}}}}, true), rootWith({{0, {{0, 0x1234}}}}),
      rootWith({{0, {{1, 1001}}}, {1, {{0, 1}, {2, 3}, {4, 5}}}})};
  // A linear congruential generator with a fixed start repeats the same mutations on every run, so
  // a failure can be reproduced. The unsigned arithmetic wraps by definition, and the upper 16
  // bits are used because the low bits of such a generator repeat quickly.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    const Variant& base = seeds[static_cast<size_t>(round) % seeds.size()];
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(base.getData()),
                               static_cast<const uint8_t*>(base.getData()) + base.getSize());
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
    // About one round in five also cuts the answer, to anything from 0 bytes up to one less than
    // its size. The base is never empty, so the modulo has a valid divisor.
    if (next() % 5 == 0) bytes.resize(next() % bytes.size());
    Variant answer;
    answer.setFlatbuffers(bytes.data(), bytes.size());
    // Allocated with exactly the length passed to the decoders, so AddressSanitizer reports even
    // the first byte written behind it. The results are ignored because a mutated answer may still
    // be valid.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[6]);
    (void)coe.getParamResponseData(&answer, 6, buffer.get());
    (void)soe.getParamResponseData(&answer, 6, buffer.get());
    uint32_t number = 0;
    std::string name;
    DcConfigInfo info;
    (void)DeviceFbsDataHelper::extractCfgSlaveNum(answer, number);
    (void)DeviceFbsDataHelper::extractSlaveCfgInfo(answer, name, number);
    (void)DeviceFbsDataHelper::extractSlaveDcCfgInfo(answer, info);
  }
  SUCCEED() << "seed 12345, 3000 rounds";
}

namespace {
// Makes two members of the base class callable, so the test can hold answers back and deliver them
// in an order of its own.
class OpenCoE : public FieldbusAdapterCoE {
 public:
  using FieldbusAdapterCoE::FieldbusAdapterCoE;
  using FieldbusAdapter::parameterRequestCallback;
  using FieldbusAdapter::startRequest;
};
}  // namespace

TEST(ParameterRecord, LateAnswerToAnEarlierRequestIsDropped) {
  ProfileTrace trace;
  OpenCoE sut(&trace);
  ParameterResponseCallbackData record;
  const Variant first = stringValue("first request");
  const Variant second = stringValue("second request");
  OpenCoE::startRequest(&record, [&](Variant* v) { *v = first; });
  // The callback belongs to the request that the record carries at this moment, so it has to be
  // taken after the matching startRequest() and before the next one.
  const auto firstAnswer = sut.parameterRequestCallback(&record);
  // The first request timed out; the record carries the next one.
  OpenCoE::startRequest(&record, [&](Variant* v) { *v = second; });
  const auto secondAnswer = sut.parameterRequestCallback(&record);
  const Variant late = stringValue("answer to the first");
  // The record has moved on to the second request. Accepting this answer would present the first
  // parameter's data as the second's.
  firstAnswer(DL_OK, &late);
  EXPECT_FALSE(record.received.load());
  EXPECT_STREQ(record.value.getString(), "second request");
  const Variant answer = stringValue("answer to the second");
  // An error is still the answer to the current request: the flag is set, and both value and
  // result are taken over.
  secondAnswer(DL_TIMEOUT, &answer);
  EXPECT_TRUE(record.received.load());
  EXPECT_STREQ(record.value.getString(), "answer to the second");
  EXPECT_EQ(record.result, DlResult(DL_TIMEOUT));
  // Released: nothing outstanding is taken any more.
  record.clear();
  // The same callback was accepted a moment ago; after clear() it no longer matches the record and
  // changes nothing.
  secondAnswer(DL_OK, &late);
  EXPECT_FALSE(record.received.load());
}
