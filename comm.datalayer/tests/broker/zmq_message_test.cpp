/*
 * Checks how a multipart ZeroMQ message is built, received, read, changed, split and sent. Small
 * helpers build the expected frames byte by byte, so the wire format is checked without relying on
 * the message class. Messages travel between a DEALER and a ROUTER in one process: raw frames go
 * in at one end and are parsed at the other, or a built message is sent and its frames are
 * compared. Behind the envelope, entry 0 takes six parts (header, address, data, token, info,
 * reserved) and a later entry four (address, data, info, header); the part numbers in the tests
 * follow from this.
 */
#include "zmq_message.h"
#include "message_readers.h"

#include <gtest/gtest.h>
#include <zmq.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include <flatbuffers/flatbuffers.h>

namespace comm::datalayer {
namespace {

using Frames = std::vector<std::string>;

// Four fields of four bytes, in the byte order of the machine: version at 0, kind at 4, request id
// at 8, status at 12. Version 0 is accepted by recv. A test passes 1 to provoke a mismatch, and
// another cuts the string to 15 bytes to get an invalid header.
std::string header(uint32_t kind, uint32_t requestId, uint32_t status = 0, uint32_t version = 0) {
  std::string h(16, '\0');
  std::memcpy(h.data(), &version, 4);
  std::memcpy(h.data() + 4, &kind, 4);
  std::memcpy(h.data() + 8, &requestId, 4);
  std::memcpy(h.data() + 12, &status, 4);
  return h;
}

// The NUL is part of the frame, so "a/b" travels as four bytes. It has to be appended by hand
// because size() does not count the terminator of a std::string.
std::string addr(const std::string& text) { return text + std::string(1, '\0'); }

// The payload follows the type code as it is, without padding or a NUL of its own, so callers can
// also build torn and unterminated values.
std::string valueFrame(uint32_t type, const std::string& payload) {
  std::string f(4, '\0');
  std::memcpy(f.data(), &type, 4);
  return f + payload;
}

// The number fills the first half of an eight-byte word and the rest stays zero. On a
// little-endian machine -3 gives type code 6 and then FD FF FF FF 00 00 00 00, twelve bytes in
// all.
std::string int32Frame(int32_t v) {
  std::string payload(8, '\0');
  std::memcpy(payload.data(), &v, 4);
  return valueFrame(6, payload);
}

// A DEALER connected to a ROUTER over its own in-process endpoint.
class SocketPair {
 public:
  SocketPair() {
    static std::atomic<int> counter{0};
    const std::string endpoint = "inproc://zmq-message-test-" + std::to_string(counter++);
    ctx = zmq_ctx_new();
    router = zmq_socket(ctx, ZMQ_ROUTER);
    dealer = zmq_socket(ctx, ZMQ_DEALER);
    // With linger at 0, closing a socket drops what was not delivered. Otherwise zmq_ctx_term in
    // the destructor could wait for a message that nobody reads.
    int linger = 0;
    zmq_setsockopt(router, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(dealer, ZMQ_LINGER, &linger, sizeof linger);
    zmq_bind(router, endpoint.c_str());
    zmq_connect(dealer, endpoint.c_str());
  }
  // zmq_ctx_term blocks until the sockets of the context are closed, so they have to go first.
  ~SocketPair() {
    zmq_close(dealer);
    zmq_close(router);
    zmq_ctx_term(ctx);
  }

  // All frames but the last carry ZMQ_SNDMORE, so the list arrives as one message. When the socket
  // is the ROUTER, the first frame must be the identity of the peer; the ROUTER uses it for
  // routing and does not pass it on.
  static void sendRaw(void* socket, const Frames& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
      zmq_send(socket, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
    }
  }

  // Blocks until a message is there, so where none may come hasInput has to be asked first. The
  // bytes are copied into the string before zmq_msg_close gives the frame up.
  static Frames recvRaw(void* socket) {
    Frames frames;
    int more = 1;
    while (more) {
      zmq_msg_t msg;
      zmq_msg_init(&msg);
      zmq_msg_recv(&msg, socket, 0);
      frames.emplace_back(static_cast<const char*>(zmq_msg_data(&msg)), zmq_msg_size(&msg));
      more = zmq_msg_more(&msg);
      zmq_msg_close(&msg);
    }
    return frames;
  }

  // False means only that nothing arrived within timeoutMs; a timeout of 0 looks once without
  // waiting.
  static bool hasInput(void* socket, long timeoutMs) {
    zmq_pollitem_t item{socket, 0, ZMQ_POLLIN, 0};
    return zmq_poll(&item, 1, timeoutMs) == 1;
  }

  void* ctx;
  void* router;
  void* dealer;
};

// The text "<null>" keeps a part that was never set apart from a frame of zero bytes, which gives
// an empty string.
std::string frameText(zmq_msg_t* frame) {
  if (frame == nullptr) return "<null>";
  return std::string(static_cast<const char*>(zmq_msg_data(frame)), zmq_msg_size(frame));
}

// The ROUTER puts the identity in front, and send adds the delimiter because the message has no
// envelope. The unset data part goes out as an empty frame, which keeps the token in its place;
// the unset parts behind the token are not sent at all. The address loses its outer slashes on the
// way in.
TEST(ZmqMessage, ConstructedMessageGoesOutAsDelimiterHeaderAddressAndToken) {
  SocketPair pair;
  Variant token;
  token.setValue(std::string("tok"));
  ZmqMessage sut(ZmqMessage::READ, "/a/b/", 42, token);
  EXPECT_EQ(envelopeLength(sut), 0u);
  EXPECT_EQ(sut.getDataCount(), 1u);
  sut.send(pair.dealer, uint64_t{0});

  const Frames frames = SocketPair::recvRaw(pair.router);
  ASSERT_EQ(frames.size(), 6u);  // identity, delimiter, header, address, data, token
  EXPECT_TRUE(frames[1].empty());
  EXPECT_EQ(frames[2], header(ZmqMessage::READ, 42));
  EXPECT_EQ(frames[3], addr("a/b"));
  EXPECT_TRUE(frames[4].empty());
  EXPECT_EQ(frames[5], valueFrame(12, addr("tok")));
}

// The three frames sent become four at the ROUTER: identity, delimiter, header, address. The
// envelope reaches up to and including the empty delimiter, hence length 2. Parts behind the
// address may be left out: the message still counts one entry and validates.
TEST(ZmqMessage, RequestReceivedOnRouterHasEnvelopeTwoWithPeerIdentityFirst) {
  SocketPair pair;
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 7), addr("x")});
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(sut.recv(pair.router), DL_OK);
  EXPECT_EQ(envelopeLength(sut), 2u);
  EXPECT_EQ(sut.getDataCount(), 1u);
  EXPECT_EQ(sut.getClientIdentity(), sut.getPart(0));
  EXPECT_EQ(sut.getRequestID(0), 7u);
  EXPECT_STREQ(sut.getAddressString(0), "x");
  EXPECT_EQ(validateMessage(sut), DL_OK);
}

TEST(ZmqMessage, ThreeEntryMessageCountsThreeEntriesWithLastHeaderAtThirteen) {
  SocketPair pair;
  const uint32_t kind = ZmqMessage::READ;
  Frames frames{"", header(kind, 1), addr("a"), "", "", "", ""};
  for (uint32_t n = 2; n <= 3; ++n) {
    frames.push_back(addr("e" + std::to_string(n)));
    frames.push_back("");
    frames.push_back("");
    frames.push_back(header(kind, n));
  }
  ASSERT_EQ(frames.size(), 15u);  // delimiter + 14
  SocketPair::sendRaw(pair.dealer, frames);
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(sut.recv(pair.router), DL_OK);
  EXPECT_EQ(sut.getDataCount(), 3u);
  // Entry 0 ends at part 5 and a later entry n has its header last, at 5 + 4 * n. Entry 1 takes
  // parts 6 to 9 and entry 2 parts 10 to 13, so the third header lies at 13 behind the envelope.
  EXPECT_EQ(sut.getDataPartIndex(ZmqMessage::HEADER, 2), sut.getPart(envelopeLength(sut) + 13));
  EXPECT_EQ(sut.getRequestID(2), 3u);
  EXPECT_STREQ(sut.getAddressString(1), "e2");
  EXPECT_EQ(validateMessage(sut), DL_OK);
}

// One byte short of sixteen, the header is not read at all: the kind is UNKNOWN and no status can
// be written into it. So recv on the ROUTER sends the frames back as they came. The DEALER gets
// three of them, since the identity is used up for routing.
TEST(ZmqMessage, ShortHeaderIsInvalidAndRequestBouncesUnchanged) {
  SocketPair pair;
  const std::string shortHeader = header(ZmqMessage::READ, 5).substr(0, 15);
  SocketPair::sendRaw(pair.dealer, {"", shortHeader, addr("a")});
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  EXPECT_EQ(sut.recv(pair.router), DL_VERSION_MISMATCH);
  EXPECT_EQ(sut.getStatusCode(0), DL_COMM_INVALID_HEADER);
  EXPECT_EQ(sut.setStatusCode(DL_OK, 0), DL_FAILED);
  EXPECT_EQ(sut.getMessageType(0).type, ZmqMessage::UNKNOWN);
  EXPECT_EQ(validateMessage(sut), DL_COMM_INVALID_HEADER);

  ASSERT_TRUE(SocketPair::hasInput(pair.dealer, 1000));
  const Frames back = SocketPair::recvRaw(pair.dealer);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], shortHeader);
}

TEST(ZmqMessage, BadHeaderOnDealerIsNotBouncedBack) {
  // A DEALER bouncing it would ping-pong it with the ROUTER forever.
  SocketPair pair;
  // The ROUTER can reach the DEALER only by its identity. This first message brings that identity
  // in as part 0, to lead the frames sent back below.
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 5)});
  ZmqMessage atRouter(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(atRouter.recv(pair.router), DL_OK);
  // Without and with a client envelope in front, as a provider receives it.
  for (const Frames& frames : {Frames{frameText(atRouter.getPart(0)), "", "short"},
                               Frames{frameText(atRouter.getPart(0)), "client", "", "short"}}) {
    SocketPair::sendRaw(pair.router, frames);
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    EXPECT_EQ(sut.recv(pair.dealer), DL_VERSION_MISMATCH);
    EXPECT_FALSE(SocketPair::hasInput(pair.router, 50));
  }
}

TEST(ZmqMessage, VersionMismatchRequestIsAnsweredWithVersionMismatch) {
  SocketPair pair;
  // This header is whole and only its version differs, so unlike a short one it can carry the
  // answer. The status is read back at byte 12 and the response flag in the kind word at byte 4.
  // The DEALER sees the delimiter as frame 0 and the header as frame 1.
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 9, 0, 1), addr("a")});
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  EXPECT_EQ(sut.recv(pair.router), DL_VERSION_MISMATCH);
  const Frames back = SocketPair::recvRaw(pair.dealer);
  ZmqMessage check(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_GE(back.size(), 2u);
  uint32_t status = 0;
  uint32_t word = 0;
  std::memcpy(&word, back[1].data() + 4, 4);
  std::memcpy(&status, back[1].data() + 12, 4);
  EXPECT_EQ(status, static_cast<uint32_t>(DlResult(DL_VERSION_MISMATCH)));
  EXPECT_NE(word & wire::kResponseFlag, 0u);
}

// The second status replaces the first without raising the count. If it counted again, a message
// with two entries could pass for fully answered while one of them still waits. Writing a status
// also marks the entry as a response and gives it a timestamp.
TEST(ZmqMessage, StatusWrittenTwiceCountsOneAnswerAndKeepsTheLast) {
  ZmqMessage sut(ZmqMessage::READ, "a", 1, Variant());
  EXPECT_FALSE(sut.fullyAnswered());
  EXPECT_EQ(sut.setStatusCode(DL_FAILED, 0), DL_OK);
  EXPECT_EQ(sut.setStatusCode(DL_INVALID_ADDRESS, 0), DL_OK);
  EXPECT_EQ(answeredCount(sut), 1u);
  EXPECT_TRUE(sut.fullyAnswered());
  EXPECT_EQ(sut.getStatusCode(0), DL_INVALID_ADDRESS);
  EXPECT_TRUE(sut.getMessageType(0).response);
  EXPECT_NE(sut.getTimestamp(0), 0u);
}

TEST(ZmqMessage, StatusOnEntryZeroDropsTokenExceptForBrowse) {
  struct Case {
    ZmqMessage::MessageTypes kind;
    uint64_t entry;
    bool tokenKept;
  };
  const Case cases[] = {
      {ZmqMessage::READ, 0, false},
      {ZmqMessage::BROWSE, 0, true},
      {ZmqMessage::NOTIFICATION_BROWSE, 0, true},
      {ZmqMessage::READ, 1, true},
  };
  Variant token;
  token.setValue(std::string("t"));
  for (const Case& c : cases) {
    ZmqMessage sut(c.kind, "a", 1, token);
    // Entry 1 has to exist before a status can be written to it. It is added in each case, so the
    // cases differ only in the kind and the entry answered.
    sut.addData("b", nullptr, 0);
    ASSERT_EQ(sut.setStatusCode(DL_OK, c.entry), DL_OK);
    EXPECT_EQ(sut.getToken() != nullptr, c.tokenKept) << "kind " << c.kind << " entry " << c.entry;
  }
}

// Each setData replaces the frame set before. An empty Variant takes the frame away, so getData
// gives null afterwards and not a frame with a bare type code.
TEST(ZmqMessage, SetDataStoresTypeCodeAndValueBytes) {
  ZmqMessage sut(ZmqMessage::WRITE, "a", 1, Variant());
  Variant text;
  text.setValue(std::string("hi"));
  sut.setData(&text, 0);
  EXPECT_EQ(frameText(sut.getData(0)), valueFrame(12, addr("hi")));

  Variant number;
  number.setValue(int32_t{-3});
  sut.setData(&number, 0);
  EXPECT_EQ(frameText(sut.getData(0)), int32Frame(-3));

  Variant read;
  ASSERT_EQ(messageValue(sut, read, 0), DL_OK);
  EXPECT_EQ(read.getType(), VariantType::INT32);
  EXPECT_EQ(read.getInt32(), -3);

  Variant empty;
  sut.setData(&empty, 0);
  EXPECT_EQ(sut.getData(0), nullptr);
}

TEST(ZmqMessage, StringValueIsReadInPlace) {
  ZmqMessage sut(ZmqMessage::WRITE, "a", 1, Variant());
  Variant list;
  list.setValue(std::vector<std::string>{"x", "yz"});
  sut.setData(&list, 0);
  Variant read;
  ASSERT_EQ(messageValue(sut, read, 0), DL_OK);
  EXPECT_TRUE(read.isNotOwned());
  // The view starts behind the four-byte type code, inside the frame, so it holds only while the
  // message keeps that frame. The payload is "x", NUL, "yz", NUL; the second string therefore
  // starts at payload byte 2.
  EXPECT_EQ(read.getData(), static_cast<const uint8_t*>(zmq_msg_data(sut.getData(0))) + 4);
  ASSERT_EQ(read.getCount(), 2u);
  EXPECT_STREQ(read.getStringTable()[1], "yz");
}

// These faults lie in the value, which does not enter into the result of recv; dataValue and
// validateMessage report them. Seven bytes of an int32 array are one element and three bytes over,
// nine bytes of a timestamp array one element and one byte over. On an error the view has type 0,
// so it shows no half-read value.
TEST(ZmqMessage, MalformedValueFramesAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char* what;
    std::string frame;
  };
  const Case cases[] = {
      {"int32 without its value word", valueFrame(6, std::string(2, '\0'))},
      {"float64 with seven bytes", valueFrame(11, std::string(7, '\0'))},
      {"string without NUL", valueFrame(12, "abc")},
      {"empty string buffer", valueFrame(12, "")},
      {"int32 array with a torn element", valueFrame(18, std::string(7, '\0'))},
      {"string array without final NUL", valueFrame(24, std::string("a\0b", 3))},
      {"timestamp array with a torn element", valueFrame(28, std::string(9, '\0'))},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::WRITE, 1), addr("a"), c.frame});
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(sut.recv(pair.router), DL_OK) << c.what;
    ValueView view;
    EXPECT_EQ(dataValue(sut, view, 0), DL_COMM_PROTOCOL_ERROR) << c.what;
    EXPECT_EQ(view.type, 0u) << c.what;
    EXPECT_EQ(validateMessage(sut), DL_COMM_PROTOCOL_ERROR) << c.what;
  }
}

// A frame without a whole type code, or with a code no value has, holds no
// value: it reads as an empty one and the message stays valid.
TEST(ZmqMessage, FramesWithoutAKnownTypeCodeReadAsEmptyValues) {
  const std::pair<const char*, std::string> cases[] = {
      {"one byte", std::string("\x06", 1)},
      {"under four bytes", std::string("\x06\x00\x00", 3)},
      {"type code 30", valueFrame(30, std::string(8, '\0'))},
      {"type code 0xffffffff", std::string("\xff\xff\xff\xff\x01", 5)},
  };
  for (const auto& [what, frame] : cases) {
    SocketPair pair;
    // The same frame stands in the data and in the token place, so both readers meet it.
    SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::WRITE, 1), addr("a"), frame, frame});
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(sut.recv(pair.router), DL_OK) << what;
    ValueView view;
    // The view starts with a type other than 0, and the Variant below with a number, so that the
    // empty result shows a reader has reset them and not merely left them alone.
    view.type = 7;
    EXPECT_EQ(dataValue(sut, view, 0), DL_OK) << what;
    EXPECT_EQ(view.type, 0u) << what;
    EXPECT_EQ(tokenValue(sut, view), DL_OK) << what;
    EXPECT_EQ(view.type, 0u) << what;
    Variant value;
    value.setValue(int32_t{5});
    EXPECT_EQ(messageValue(sut, value, 0), DL_OK) << what;
    EXPECT_EQ(value.getType(), VariantType::UNKNOWN) << what;
    EXPECT_EQ(validateMessage(sut), DL_OK) << what;
  }
}

// The sizes lie at the edges of what is allowed. An empty string still needs its NUL, while an
// empty string array has no payload at all. Eight bytes under code 18 are two whole int32
// elements, and in "a", NUL, "b", NUL both strings are ended.
TEST(ZmqMessage, WellFormedValueFramesAreAccepted) {
  const std::string frames[] = {
      int32Frame(5),
      valueFrame(12, addr("")),
      valueFrame(18, std::string(8, '\0')),
      valueFrame(24, ""),
      valueFrame(24, std::string("a\0b\0", 4)),
      valueFrame(25, "\x01"),
      valueFrame(29, ""),
  };
  for (const std::string& frame : frames) {
    SocketPair pair;
    SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::WRITE, 1), addr("a"), frame});
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(sut.recv(pair.router), DL_OK);
    ValueView view;
    EXPECT_EQ(dataValue(sut, view, 0), DL_OK);
    EXPECT_EQ(validateMessage(sut), DL_OK);
  }
}

// A text without its NUL cannot be handed out as a C string, so the getter gives null although
// recv answered DL_OK. Callers have to expect that null for received messages; validateMessage
// reports the same frame as an invalid header.
TEST(ZmqMessage, AddressWithoutNulIsNoAddress) {
  SocketPair pair;
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 1), "a/b"});
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(sut.recv(pair.router), DL_OK);
  EXPECT_EQ(sut.getAddressString(0), nullptr);
  EXPECT_EQ(validateMessage(sut), DL_COMM_INVALID_HEADER);
}

TEST(ZmqMessage, AddressWithInnerNulAndBadSecondHeaderAreInvalid) {
  {
    SocketPair pair;
    // Read as a C string this address would end at "a" and hide the "b" behind it, so
    // validateMessage refuses the frame as a whole.
    SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 1), std::string("a\0b\0", 4)});
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(sut.recv(pair.router), DL_OK);
    EXPECT_EQ(validateMessage(sut), DL_COMM_INVALID_HEADER);
  }
  {
    SocketPair pair;
    // The frame "bad" is part 9 behind the envelope, the header of entry 1. It does not change the
    // result of recv, which is DL_OK here; the fault shows only when that entry is asked for its
    // status or the message is validated.
    SocketPair::sendRaw(pair.dealer,
                        {"", header(ZmqMessage::READ, 1), addr("a"), "", "", "", "", addr("b"), "", "", "bad"});
    ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(sut.recv(pair.router), DL_OK);
    EXPECT_EQ(sut.getDataCount(), 2u);
    EXPECT_EQ(sut.getStatusCode(1), DL_COMM_INVALID_HEADER);
    EXPECT_EQ(validateMessage(sut), DL_COMM_INVALID_HEADER);
  }
}

// After the read the frame itself holds the trimmed text, not just the returned string, so a
// message passed on from here carries "a/b". An address of slashes alone becomes empty.
TEST(ZmqMessage, AddressWithSlashesIsNormalisedOnRead) {
  SocketPair pair;
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 1), addr("//a/b//")});
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(sut.recv(pair.router), DL_OK);
  EXPECT_STREQ(sut.getAddressString(0), "a/b");
  EXPECT_EQ(frameText(sut.getDataPartIndex(ZmqMessage::ADDRESS, 0)), addr("a/b"));

  std::string onlySlashes = "///";
  ZmqMessage::fixAddress(onlySlashes);
  EXPECT_EQ(onlySlashes, "");
}

// Setting an address trims its slashes at both ends in the caller's string
// too, and frames the text up to its first NUL.
TEST(ZmqMessage, AddressSetterFramesTheTrimmedText) {
  using namespace std::string_literals;
  // Trimming works on the whole string, framing stops at the first NUL. The fifth input loses its
  // last slash and is framed as "a/", because the slash before the NUL was at neither end. The
  // sixth loses its first slash and is framed as "x". The s suffix keeps the inner NULs, where a
  // plain literal would end at them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b", "a/b"}, {"//a/b//", "a/b"}, {"///", ""}, {"", ""}, {"a/\0b/"s, "a/"}, {"/x\0"s, "x"},
  };
  for (const auto& [input, framed] : cases) {
    std::string text = input;
    ZmqMessage byString(ZmqMessage::READ, "", 1, Variant());
    byString.setAddress(text, 0);
    const std::string expected = addr(framed);
    EXPECT_EQ(frameText(byString.getDataPartIndex(ZmqMessage::ADDRESS, 0)), expected) << input;
    EXPECT_TRUE(text.empty() || (text.front() != '/' && text.back() != '/')) << input;
  }
}

TEST(ZmqMessage, MovingEntryZeroOfThreeFillsGapWithLastEntry) {
  ZmqMessage source(ZmqMessage::READ, "e0", 10, Variant());
  source.addData("e1", nullptr, 0);
  source.addData("e2", nullptr, 0);
  // addData leaves the request id of a new entry at 0. With ids of their own, the entries show
  // below whether a header moved together with its address.
  source.setRequestID(11, 1);
  source.setRequestID(12, 2);
  ASSERT_EQ(source.getDataCount(), 3u);
  // As the broker splits a bulk request: received, then moved into copies
  // of its envelope.
  SocketPair pair;
  source.send(pair.dealer, uint64_t{0});
  ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(received.recv(pair.router), DL_OK);
  ASSERT_EQ(received.getDataCount(), 3u);

  ZmqMessage target(received, true);
  EXPECT_EQ(target.getDataCount(), 0u);
  // The last entry fills the gap, so no other entry has to shift: e0, e1, e2 becomes e2, e1. The
  // order is not kept, and an index taken before a move may name another entry after it.
  ASSERT_EQ(target.moveMessagePart(received, 0), DL_OK);
  EXPECT_EQ(received.getDataCount(), 2u);
  EXPECT_STREQ(received.getAddressString(0), "e2");
  EXPECT_EQ(received.getRequestID(0), 12u);
  EXPECT_STREQ(received.getAddressString(1), "e1");
  EXPECT_EQ(target.getDataCount(), 1u);
  EXPECT_STREQ(target.getAddressString(0), "e0");
  EXPECT_EQ(target.getRequestID(0), 10u);

  // Two entries are left, so index 5 names none of them and the move is refused.
  EXPECT_EQ(target.moveMessagePart(received, 5), DL_INVALID_ADDRESS);
}

TEST(ZmqMessage, CopyWithStopFlagEndsAfterTheFirstEmptyFrame) {
  // Without envelope: header and address, then the missing data frame.
  ZmqMessage built(ZmqMessage::READ, "a/b", 7, Variant());
  built.setTimestamp(5, 0);
  ZmqMessage copy(built, true);
  // The copy takes parts up to and including the first empty or unset one: header, address and the
  // unset data part, three in all. The timestamp lies further back and is not copied, so it reads
  // as 0.
  EXPECT_EQ(partCount(copy), 3u);
  EXPECT_EQ(envelopeLength(copy), 0u);
  EXPECT_EQ(copy.getRequestID(0), 7u);
  EXPECT_STREQ(copy.getAddressString(0), "a/b");
  EXPECT_EQ(copy.getTimestamp(0), 0u);

  // Received: the envelope with its delimiter, nothing of the entries.
  SocketPair pair;
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 1), addr("a")});
  ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(received.recv(pair.router), DL_OK);
  ZmqMessage envelope(received, true);
  // In a received message the delimiter is the first empty frame, so the copy is identity and
  // delimiter. This is how the stop flag yields a bare envelope that moveMessagePart can fill.
  EXPECT_EQ(partCount(envelope), 2u);
  EXPECT_EQ(envelope.getDataCount(), 0u);
}

TEST(ZmqMessage, MovingTheOnlyEntryLeavesTheEnvelopeOnly) {
  SocketPair pair;
  SocketPair::sendRaw(pair.dealer, {"", header(ZmqMessage::READ, 1), addr("a"), "", valueFrame(12, addr("t"))});
  ZmqMessage source(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(source.recv(pair.router), DL_OK);
  ZmqMessage target(source, true);
  ASSERT_EQ(partCount(target), 2u);
  ASSERT_EQ(target.moveMessagePart(source, 0), DL_OK);
  // With its only entry gone the source counts 0 entries, not one entry of unset parts; identity
  // and delimiter remain.
  EXPECT_EQ(source.getDataCount(), 0u);
  EXPECT_EQ(partCount(source), envelopeLength(source));
  EXPECT_STREQ(target.getAddressString(0), "a");
  EXPECT_NE(target.getToken(), nullptr);  // the first moved entry brings the token along
}

// The answered count stays when an answered entry is moved out: the entries
// left are all answered, though the count now exceeds them.
TEST(ZmqMessage, AnsweredMessageStaysFullyAnsweredAfterAnEntryIsMovedOut) {
  ZmqMessage source(ZmqMessage::READ, "a", 1, Variant());
  ASSERT_EQ(source.addData("b", nullptr, 0), DL_OK);
  ASSERT_EQ(source.setStatusCode(DL_OK, 0), DL_OK);
  ASSERT_EQ(source.setStatusCode(DL_OK, 1), DL_OK);
  ZmqMessage target(ZmqMessage::READ, "", 1, Variant());
  ASSERT_EQ(target.moveMessagePart(source, 1), DL_OK);
  EXPECT_EQ(source.getDataCount(), 1u);
  // Two answers now stand against one entry. Comparing the two numbers for equality would call
  // this message unanswered, so a count above the number of entries has to do as well.
  EXPECT_EQ(answeredCount(source), 2u);
  EXPECT_TRUE(source.getMessageType(0).response);
  EXPECT_TRUE(source.fullyAnswered());
}

// The size is padded to three digits, and the content follows only when it is asked for. Forty
// bytes are more than the 32 shown, hence the dots. The frames of 7 and 300 bytes are never
// filled, which does not matter as their bytes are not dumped. Each frame is closed before the
// same zmq_msg_t is initialised again, or its memory would leak.
TEST(ZmqMessage, DumpShowsSizesAndAtMost32Bytes) {
  zmq_msg_t frame;
  zmq_msg_init_size(&frame, 40);
  std::memset(zmq_msg_data(&frame), 0xab, 40);
  const std::string long40 = ZmqMessage::dumpPart(&frame, true);
  zmq_msg_close(&frame);
  EXPECT_EQ(long40.rfind("[040]  ab ab", 0), 0u);
  EXPECT_NE(long40.find(" ..."), std::string::npos);

  zmq_msg_init_size(&frame, 7);
  EXPECT_EQ(ZmqMessage::dumpPart(&frame, false), "[007] \n");
  zmq_msg_close(&frame);
  zmq_msg_init_size(&frame, 300);
  EXPECT_EQ(ZmqMessage::dumpPart(&frame, false), "[300] \n");
  zmq_msg_close(&frame);
  EXPECT_EQ(ZmqMessage::dumpPart(nullptr, true), "null\n");
}

// Timestamp and notify info share one part of the entry, and its size tells them apart. A bare
// timestamp takes eight bytes and is no info; the string set below is longer than that.
TEST(ZmqMessage, NotifyInfoOfEightBytesOrLessIsAbsent) {
  ZmqMessage sut(ZmqMessage::NOTIFICATION_EVENT, "a", 1, Variant());
  sut.setTimestamp(123, 0);
  EXPECT_EQ(sut.getNotifyInfo(0), nullptr);
  Variant info;
  info.setValue(std::string("event-info"));
  sut.setNotifyInfo(&info, 0);
  EXPECT_NE(sut.getNotifyInfo(0), nullptr);
}

TEST(ZmqMessage, MessageOfManyFramesIsReceivedWholeAndCountsItsEntries) {
  SocketPair pair;
  // Frame 0 is the delimiter. Behind the six parts of entry 0 there are 69995 left: 17498 entries
  // of four parts and three parts over. (70001 - 5) / 4 is 17499, so the entry that was begun
  // counts too, which makes 17500 with entry 0.
  constexpr uint64_t kAfterEnvelope = 70001;  // 1 + 6 + 4 * 17498.5: the last entry half there
  Frames frames(kAfterEnvelope + 1, std::string());
  frames[1] = header(ZmqMessage::READ, 1);
  SocketPair::sendRaw(pair.dealer, frames);
  ZmqMessage sut(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(sut.recv(pair.router), DL_OK);
  EXPECT_EQ(partCount(sut), kAfterEnvelope + 2);  // with the identity the router put in front
  EXPECT_EQ(sut.getDataCount(), 1 + (kAfterEnvelope - 5) / 4);
  EXPECT_EQ(sut.getRequestID(0), 1u);
}

// A receive that takes no frame (here: nothing waiting on a socket that does
// not wait) leaves an empty message and answers the version check of it.
TEST(ZmqMessage, ReceiveThatTakesNoFrameAnswersTheVersionCheck) {
  SocketPair pair;
  const int noWait = 0;
  zmq_setsockopt(pair.router, ZMQ_RCVTIMEO, &noWait, sizeof noWait);
  // The message starts out with an entry of its own, so the zero counts below show that recv drops
  // the old frames even when it takes no new ones.
  ZmqMessage sut(ZmqMessage::READ, "a", 7, Variant());
  EXPECT_EQ(sut.recv(pair.router), DL_VERSION_MISMATCH);
  EXPECT_EQ(partCount(sut), 0u);
  EXPECT_EQ(sut.getDataCount(), 0u);
  EXPECT_FALSE(SocketPair::hasInput(pair.dealer, 0));  // nothing bounced
}

TEST(ZmqMessage, DetailCarriesTheTimestampAsFieldZero) {
  ZmqMessage sut(ZmqMessage::READ, "a", 1, Variant());
  // Field 0 of a FlatBuffers table has vtable offset 4, behind two 2-byte sizes. A field that is
  // not there reads as the default 0, so an entry without a timestamp and one with timestamp 0
  // look alike here.
  auto fieldZero = [](const Variant& detail) -> uint64_t {
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(detail.getData());
    return table->GetField<uint64_t>(4, 0);
  };
  const Variant none = sut.getDetail(0);
  EXPECT_EQ(none.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(fieldZero(none), 0u);
  sut.setTimestamp(133000000000000000ull, 0);
  EXPECT_EQ(fieldZero(sut.getDetail(0)), 133000000000000000ull);
}

TEST(ZmqMessage, ManyEntriesUseOverflowSlotsAndSurviveARoundTrip) {
  SocketPair pair;
  ZmqMessage sut(ZmqMessage::READ, "n0", 1, Variant());
  // Twenty entries make 6 + 4 * 19 = 82 parts. The last address is the one compared, since a part
  // lost or added anywhere before it would shift it.
  constexpr int kEntries = 20;
  for (int i = 1; i < kEntries; ++i) sut.addData("n" + std::to_string(i), nullptr, 0);
  EXPECT_EQ(sut.getDataCount(), static_cast<uint64_t>(kEntries));
  sut.send(pair.dealer, uint64_t{0});
  ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(received.recv(pair.router), DL_OK);
  EXPECT_EQ(received.getDataCount(), static_cast<uint64_t>(kEntries));
  EXPECT_STREQ(received.getAddressString(kEntries - 1), ("n" + std::to_string(kEntries - 1)).c_str());
  EXPECT_EQ(validateMessage(received), DL_OK);
}

// Thousands of frames span many overflow chunks: every entry keeps its own
// frames through a copy, a move out of the middle and a round trip.
TEST(ZmqMessage, EntriesAcrossManyOverflowChunksKeepTheirFrames) {
  SocketPair pair;
  constexpr int kEntries = 3000;
  ZmqMessage sut(ZmqMessage::NOTIFICATION, "n0", 1, Variant());
  Variant zero;
  zero.setValue(0.0);
  sut.setData(&zero, 0);
  for (int i = 1; i < kEntries; ++i) {
    Variant v;
    v.setValue(static_cast<double>(i));
    sut.addData("n" + std::to_string(i), &v, static_cast<uint64_t>(i));
  }
  // Address and value of an entry carry the same number, so the pairing can be checked in whatever
  // order the entries stand, also after a move has put n2999 at index 1000. A failed ASSERT leaves
  // only this lambda, which must return void for it; the test itself goes on.
  const auto check = [](ZmqMessage& message, int entries) {
    ASSERT_EQ(message.getDataCount(), static_cast<uint64_t>(entries));
    for (int i = 0; i < entries; ++i) {
      Variant v;
      ASSERT_EQ(messageValue(message, v, i), DL_OK);
      ASSERT_STREQ(message.getAddressString(i), ("n" + std::to_string(static_cast<int>(v.getFloat64()))).c_str());
    }
  };
  // Only the copy is changed below. The original is sent later and must still arrive with all 3000
  // entries, so a move out of the copy may not touch its frames.
  ZmqMessage copy(sut, false);
  check(copy, kEntries);
  ZmqMessage moved(ZmqMessage::NOTIFICATION, "x", 2, Variant());
  ASSERT_EQ(moved.moveMessagePart(copy, 1000), DL_OK);  // the last entry fills the gap
  check(copy, kEntries - 1);
  EXPECT_STREQ(copy.getAddressString(1000), ("n" + std::to_string(kEntries - 1)).c_str());
  sut.send(pair.dealer, uint64_t{0});
  ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(received.recv(pair.router), DL_OK);
  EXPECT_EQ(validateMessage(received), DL_OK);
  check(received, kEntries);
}

// A sent message has handed every frame to ZeroMQ, values too long to lie in
// a frame included: nothing of it is left to close, and the receiver gets
// every entry whole.
TEST(ZmqMessage, SentMessageHandsEveryFrameOver) {
  SocketPair pair;
  constexpr int kEntries = 2000;
  const std::string filler(100, 'x');
  ZmqMessage sut(ZmqMessage::NOTIFICATION, "n0", 1, Variant());
  for (int i = 1; i < kEntries; ++i) {
    Variant v;
    v.setValue(filler + std::to_string(i));
    sut.addData("n" + std::to_string(i), &v, static_cast<uint64_t>(i));
  }
  // Counted before the send, because the loop below asks for each part the message had. A part
  // that was handed over gives null, whereas a refused send leaves the parts in place.
  const uint64_t parts = partCount(sut);
  ASSERT_EQ(sut.send(pair.dealer, uint64_t{0}), DL_OK);
  for (uint64_t i = 0; i < parts; ++i) ASSERT_EQ(sut.getPart(i), nullptr) << i;
  ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(received.recv(pair.router), DL_OK);
  ASSERT_EQ(validateMessage(received), DL_OK);
  ASSERT_EQ(received.getDataCount(), static_cast<uint64_t>(kEntries));
  for (int i = 1; i < kEntries; ++i) {
    Variant v;
    ASSERT_EQ(messageValue(received, v, i), DL_OK);
    ASSERT_STREQ(v.getString(), (filler + std::to_string(i)).c_str());
    ASSERT_EQ(received.getTimestamp(i), static_cast<uint64_t>(i));
  }
}

// A thread reuses the overflow memory of the large messages it freed: a
// message made there afterwards has only its own frames, none of the old.
TEST(ZmqMessage, MessageInTheMemoryOfAFreedOneHasOnlyItsOwnFrames) {
  constexpr int kEntries = 12000;  // spans every kept chunk size
  Variant number;
  number.setValue(1.5);
  // Each message is destroyed at the end of its round, before the next one is built. The round
  // without values follows one with values, so a data frame left behind would show up in getData.
  // The "v" makes the addresses of neighbouring rounds differ, so an old address would be noticed
  // as well.
  for (const bool withValues : {true, false, true}) {
    ZmqMessage sut(ZmqMessage::NOTIFICATION, "n0", 1, Variant());
    for (int i = 1; i < kEntries; ++i) {
      sut.addData("n" + std::to_string(i) + (withValues ? "v" : ""), withValues ? &number : nullptr, i);
    }
    ASSERT_EQ(sut.getDataCount(), static_cast<uint64_t>(kEntries));
    // That is 6 + 4 * 11999 = 48002 parts.
    ASSERT_EQ(partCount(sut), 6u + 4u * (kEntries - 1));
    for (int i = 1; i < kEntries; ++i) {
      ASSERT_STREQ(sut.getAddressString(i), ("n" + std::to_string(i) + (withValues ? "v" : "")).c_str());
      ASSERT_EQ(sut.getData(i) != nullptr, withValues) << i;
      ASSERT_EQ(sut.getTimestamp(i), static_cast<uint64_t>(i));
    }
  }
}

TEST(ZmqMessage, AddressSetFromItsOwnTextIsTrimmedAndKept) {
  ZmqMessage sut(ZmqMessage::READ, "a/b", 1, Variant());
  sut.addData("c/d", nullptr, 0);
  for (uint64_t n : {uint64_t{0}, uint64_t{1}}) {
    // A copy is needed here: setAddress replaces the text this pointer leads to, and the old
    // address is compared afterwards.
    const std::string before = sut.getAddressString(n);
    // Part 1 is the address of entry 0 and part 6 that of entry 1. Cutting two characters turns
    // "a/b" into "b" and "c/d" into "d".
    const char* text = static_cast<const char*>(zmq_msg_data(sut.getPart(n == 0 ? 1 : 6)));
    std::string tail = std::string(text).substr(2);
    ASSERT_EQ(sut.setAddress(tail, n), DL_OK);
    EXPECT_EQ(sut.getAddressString(n), before.substr(2)) << n;
  }
}

// Entry 1 follows a gap (entry 0 has no reserved part), entry 2 the end of
// entry 1: both ways of adding an entry give the same frames.
TEST(ZmqMessage, AddedEntriesHaveTheSameFramesWhereverTheMessageEnds) {
  Variant number;
  number.setValue(2.5);
  Variant text;
  text.setValue(std::string("hi"));
  struct Case {
    std::string address;
    const Variant* value;
    uint64_t time;
  };
  const Case cases[] = {{"n", nullptr, 0}, {"a/b", &number, 7}, {"/a/b/", &text, ~uint64_t{0}}};
  for (const Case& c : cases) {
    ZmqMessage sut(ZmqMessage::NOTIFICATION, "n0", 1, Variant());
    sut.setData(&number, 0);
    sut.setTimestamp(1, 0);
    ASSERT_EQ(sut.addData(c.address, c.value, c.time), DL_OK);
    // The same call again, from another starting point: the first added entry begins at part 6,
    // behind the unset part 5, the second at part 10, right behind the header of the first.
    // Together that is 6 + 4 + 4 = 14 parts.
    ASSERT_EQ(sut.addData(c.address, c.value, c.time), DL_OK);
    ASSERT_EQ(sut.getDataCount(), 3u);
    ASSERT_EQ(partCount(sut), 14u);
    for (uint64_t i = 0; i < 4; ++i) {
      zmq_msg_t* first = sut.getPart(6 + i);
      zmq_msg_t* second = sut.getPart(10 + i);
      // An unset part must be unset in both entries; only then are there frames to compare.
      ASSERT_EQ(first == nullptr, second == nullptr) << c.address << " part " << i;
      if (first != nullptr) {
        EXPECT_EQ(frameText(first), frameText(second))
            << c.address << " part " << i;
      }
    }
    EXPECT_EQ(frameText(sut.getPart(13)), header(ZmqMessage::NOTIFICATION, 0));
    EXPECT_STREQ(sut.getAddressString(2), c.address == "/a/b/" ? "a/b" : c.address.c_str());
    EXPECT_EQ(sut.getTimestamp(2), c.time);
    EXPECT_EQ(sut.getData(2) == nullptr, c.value == nullptr);
  }
}

// ------------------------------------------------------------ FlatBuffers alignment

const std::vector<uint64_t> kWideValues = {1, uint64_t{1} << 40, ~uint64_t{0}};

// A table whose field 0 is a vector of 64-bit numbers.
std::vector<uint8_t> wideTable() {
  // The vector is finished before StartTable, as FlatBuffers does not let one object be built
  // inside another. The 4 is the vtable offset of field 0, the same one wideValues asks for.
  // Elements of 64 bits need an eight-byte boundary, which is what makes the position of the table
  // matter.
  flatbuffers::FlatBufferBuilder builder(64);
  const auto values = builder.CreateVector(kWideValues);
  const auto start = builder.StartTable();
  builder.AddOffset(4, values);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

std::vector<uint64_t> wideValues(const Variant& value) {
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
  const auto* values = table->GetPointer<const flatbuffers::Vector<uint64_t>*>(4);
  if (values == nullptr) return {};
  return {values->begin(), values->end()};
}

// Release callback for zmq_msg_init_data. The buffers passed there belong to the tests, so there
// is nothing to free, but they must outlive the messages that refer to them.
void freeNothing(void*, void*) {}

TEST(ZmqMessage, FlatbuffersValueOfAReceivedMessageStartsOnAnEightByteBoundary) {
  const std::vector<uint8_t> table = wideTable();
  // Frame bytes as the wire has them; the buffer lets the frame start at
  // any offset.
  alignas(8) uint8_t storage[256];
  // Four bytes for the type code and eight for the largest offset below: this keeps the memcpy
  // calls within storage should the table grow.
  ASSERT_LE(table.size() + 4 + 8, sizeof storage);
  struct Case {
    const char* what;
    bool built;          // by setData, else a frame placed by hand
    size_t offset;       // of the hand-placed frame in storage
    bool viewExpected;   // read in place, without a copy
  };
  // In a placed frame the table starts four bytes behind the offset. Offset 1 puts it at 5 and
  // offset 8 at 12, neither a multiple of 8, so messageValue has to copy it. Offset 4 puts it at
  // 8, where it can be read in place. For the built frame, setData itself has to see to the
  // boundary.
  const Case cases[] = {
      {"built by setData", true, 0, true},
      {"table 5 bytes into storage", false, 1, false},
      {"table 8 bytes into storage", false, 4, true},
      {"table 12 bytes into storage", false, 8, false},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    if (c.built) {
      Variant value;
      ASSERT_EQ(value.setFlatbuffers(table.data(), table.size()), DL_OK);
      ZmqMessage out(ZmqMessage::WRITE, "a", 1, Variant());
      ASSERT_EQ(out.setData(&value, 0), DL_OK);
      ASSERT_EQ(out.send(pair.dealer, uint64_t{0}), DL_OK);
    } else {
      const uint32_t type = static_cast<uint32_t>(VariantType::FLATBUFFERS);
      std::memcpy(storage + c.offset, &type, 4);
      std::memcpy(storage + c.offset + 4, table.data(), table.size());
      for (const std::string& part : Frames{"", header(ZmqMessage::WRITE, 1), addr("a")}) {
        zmq_send(pair.dealer, part.data(), part.size(), ZMQ_SNDMORE);
      }
      // The in-process transport hands this very buffer to the receiver.
      zmq_msg_t frame;
      zmq_msg_init_data(&frame, storage + c.offset, table.size() + 4, freeNothing, nullptr);
      ASSERT_EQ(zmq_msg_send(&frame, pair.dealer, 0), static_cast<int>(table.size() + 4));
    }
    ZmqMessage in(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(in.recv(pair.router), DL_OK) << c.what;
    Variant value;
    ASSERT_EQ(messageValue(in, value, 0), DL_OK) << c.what;
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS) << c.what;
    ASSERT_EQ(value.getSize(), table.size()) << c.what;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value.getData()) % 8, 0u) << c.what;
    EXPECT_EQ(value.isNotOwned(), c.viewExpected) << c.what;
    // Only a placed frame has a known address. There the pointer itself tells a view of storage
    // from a copy.
    if (!c.built) {
      EXPECT_EQ(value.getData() == storage + c.offset + 4, c.viewExpected) << c.what;
    }
    EXPECT_EQ(wideValues(value), kWideValues) << c.what;
    // The other buffer types stay views of the frame.
    ZmqMessage text(ZmqMessage::WRITE, "a", 2, Variant());
    Variant string;
    string.setValue(std::string("abc"));
    text.setData(&string, 0);
    text.send(pair.dealer, uint64_t{0});
    ZmqMessage textIn(ZmqMessage::UNKNOWN, "", 0, Variant());
    ASSERT_EQ(textIn.recv(pair.router), DL_OK);
    ASSERT_EQ(messageValue(textIn, string, 0), DL_OK);
    EXPECT_TRUE(string.isNotOwned());
    EXPECT_STREQ(string.getString(), "abc");
  }
}

// A header received without a copy lies in storage the sender or another
// copy shares (here the sender's own buffer, which the in-process transport
// hands over): the kind, id and status written to one message change only
// that message.
TEST(ZmqMessage, HeaderWritesChangeOnlyTheMessageWrittenTo) {
  SocketPair pair;
  std::string storage = header(ZmqMessage::SUBSCRIPTION, 7);
  zmq_send(pair.dealer, "", 0, ZMQ_SNDMORE);
  zmq_msg_t frame;
  zmq_msg_init_data(&frame, storage.data(), storage.size(), freeNothing, nullptr);
  ASSERT_EQ(zmq_msg_send(&frame, pair.dealer, ZMQ_SNDMORE), static_cast<int>(storage.size()));
  const std::string address = addr("a");
  zmq_send(pair.dealer, address.data(), address.size(), 0);

  ZmqMessage in(ZmqMessage::UNKNOWN, "", 0, Variant());
  ASSERT_EQ(in.recv(pair.router), DL_OK);
  // Part 2 is the header, behind identity and delimiter. These two checks are the ground for the
  // rest: if the header had been copied on its way, the writes below would prove nothing about
  // shared storage.
  ASSERT_EQ(in.getHeader(0, false), in.getPart(2));
  ASSERT_EQ(ZmqMessage::getDataFrom(in.getHeader(0, false)), storage.data()) << "the header is the sender's buffer";
  ZmqMessage copy(in, false);
  ASSERT_EQ(copy.setMessageType(ZmqMessage::UNSUBSCRIPTION, false, false, 0), DL_OK);
  ASSERT_EQ(copy.setRequestID(9, 0), DL_OK);
  ASSERT_EQ(copy.setStatusCode(DL_TIMEOUT, 0), DL_OK);
  EXPECT_EQ(copy.getMessageType(0).type, ZmqMessage::UNSUBSCRIPTION);
  EXPECT_TRUE(copy.getMessageType(0).response);
  EXPECT_EQ(copy.getRequestID(0), 9u);
  EXPECT_EQ(copy.getStatusCode(0), DL_TIMEOUT);
  EXPECT_EQ(in.getMessageType(0).type, ZmqMessage::SUBSCRIPTION);
  EXPECT_FALSE(in.getMessageType(0).response);
  EXPECT_EQ(in.getRequestID(0), 7u);
  EXPECT_EQ(in.getStatusCode(0), DL_OK);

  // Now the other way round: the received message is written to, and neither the sender's buffer
  // nor the status of the copy may follow.
  ASSERT_EQ(in.setStatusCode(DL_INVALID_ADDRESS, 0), DL_OK);
  EXPECT_EQ(in.getStatusCode(0), DL_INVALID_ADDRESS);
  EXPECT_EQ(storage, header(ZmqMessage::SUBSCRIPTION, 7)) << "the sender's buffer is never written";
  EXPECT_EQ(copy.getStatusCode(0), DL_TIMEOUT);
}

// ------------------------------------------------------------------ refusals

// A ROUTER that reports what it cannot deliver and never waits, and a
// DEALER with the smallest receive queue.
class MandatoryRouter {
 public:
  MandatoryRouter() {
    static std::atomic<int> counter{0};
    const std::string endpoint = "inproc://zmq-message-mandatory-" + std::to_string(counter++);
    ctx = zmq_ctx_new();
    router = zmq_socket(ctx, ZMQ_ROUTER);
    dealer = zmq_socket(ctx, ZMQ_DEALER);
    const int zero = 0;
    const int one = 1;
    for (void* socket : {router, dealer}) zmq_setsockopt(socket, ZMQ_LINGER, &zero, sizeof zero);
    // Without ZMQ_ROUTER_MANDATORY a ROUTER drops a message for an unknown identity and reports
    // success. The send timeout of 0 makes a full queue fail at once. In process the send and
    // receive limits add up, so both are set to 1 to fill the queue after a few messages. The
    // limits and the routing id count only for connections made later, so they come before bind
    // and connect.
    zmq_setsockopt(router, ZMQ_ROUTER_MANDATORY, &one, sizeof one);
    zmq_setsockopt(router, ZMQ_SNDTIMEO, &zero, sizeof zero);
    zmq_setsockopt(router, ZMQ_SNDHWM, &one, sizeof one);
    zmq_setsockopt(dealer, ZMQ_RCVHWM, &one, sizeof one);
    zmq_setsockopt(dealer, ZMQ_ROUTING_ID, "peer", 4);
    zmq_bind(router, endpoint.c_str());
    zmq_connect(dealer, endpoint.c_str());
    // The ROUTER knows the peer once its first message arrived.
    SocketPair::sendRaw(dealer, {"", header(ZmqMessage::PING, 1), addr("")});
    ZmqMessage hello(ZmqMessage::UNKNOWN, "", 0, Variant());
    hello.recv(router);
    // The stop flag keeps identity and delimiter of the greeting and leaves its entry out.
    envelope = std::make_unique<ZmqMessage>(hello, true);
  }
  ~MandatoryRouter() {
    envelope.reset();
    zmq_close(dealer);
    zmq_close(router);
    zmq_ctx_term(ctx);
  }

  // An answer to the peer with the given request id.
  std::unique_ptr<ZmqMessage> answer(uint32_t requestId) const {
    auto message = std::make_unique<ZmqMessage>(*envelope, true);
    // The copied envelope has no entry yet, so the header is created before kind and request id
    // can be written into it.
    message->getHeader(0, true);
    message->setMessageType(ZmqMessage::READ, true, false, 0);
    message->setRequestID(requestId, 0);
    std::string address = "a/b";
    message->setAddress(address, 0);
    return message;
  }

  void* ctx;
  void* router;
  void* dealer;
  std::unique_ptr<ZmqMessage> envelope;
};

TEST(ZmqMessage, MessageForAnUnknownPeerLeavesNothingOnTheWireAndStaysWhole) {
  MandatoryRouter sut;
  // The unknown identity leads, the known peer's follows: sending on after
  // the refusal would route the rest of the message to that peer.
  std::unique_ptr<ZmqMessage> message = sut.answer(7);
  // The parts are now "nobody", "peer", delimiter, header, address.
  message->prependPart("nobody");
  const uint64_t parts = partCount(*message);
  EXPECT_EQ(message->send(sut.router, uint64_t{0}), DL_COMMUNICATION_ERROR);
  EXPECT_EQ(message->getBytesSent(), 0u);
  EXPECT_FALSE(SocketPair::hasInput(sut.dealer, 200));

  // Nothing was taken from the message: without its first frame it still
  // reaches the peer, whole.
  ASSERT_EQ(partCount(*message), parts);
  // The 1 starts the send at the second part. "peer" then leads and is used up for routing, so
  // three frames reach the DEALER.
  EXPECT_EQ(message->send(sut.router, uint64_t{1}), DL_OK);
  ASSERT_TRUE(SocketPair::hasInput(sut.dealer, 5000));
  const Frames frames = SocketPair::recvRaw(sut.dealer);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].empty());
  EXPECT_EQ(frames[1], header(ZmqMessage::READ | wire::kResponseFlag, 7));
  EXPECT_EQ(frames[2], addr("a/b"));
}

TEST(ZmqMessage, MessageOnADealerWithoutPeerIsRefusedAndGoesOutWholeLater) {
  void* ctx = zmq_ctx_new();
  // Both sockets belong to one context, because an inproc endpoint can be reached only from within
  // its own.
  void* dealer = zmq_socket(ctx, ZMQ_DEALER);
  void* router = zmq_socket(ctx, ZMQ_ROUTER);
  const int zero = 0;
  for (void* socket : {dealer, router}) zmq_setsockopt(socket, ZMQ_LINGER, &zero, sizeof zero);
  // A DEALER without a peer would block in a send; the timeout of 0 turns this into
  // DL_WOULD_BLOCK.
  zmq_setsockopt(dealer, ZMQ_SNDTIMEO, &zero, sizeof zero);

  ZmqMessage sut(ZmqMessage::READ, "a/b", 5, Variant());  // no envelope: the delimiter goes first
  const uint64_t parts = partCount(sut);
  EXPECT_EQ(sut.send(dealer, uint64_t{0}), DL_WOULD_BLOCK);
  EXPECT_EQ(partCount(sut), parts);

  ASSERT_EQ(zmq_bind(router, "inproc://zmq-message-late-peer"), 0);
  ASSERT_EQ(zmq_connect(dealer, "inproc://zmq-message-late-peer"), 0);
  EXPECT_EQ(sut.send(dealer, uint64_t{0}), DL_OK);
  ASSERT_TRUE(SocketPair::hasInput(router, 5000));
  const Frames frames = SocketPair::recvRaw(router);
  ASSERT_EQ(frames.size(), 4u);  // identity, delimiter, header, address
  EXPECT_TRUE(frames[1].empty());
  EXPECT_EQ(frames[2], header(ZmqMessage::READ, 5));
  EXPECT_EQ(frames[3], addr("a/b"));
  // One message and no more: the refused attempt left no delimiter or other frame queued that
  // would now arrive as well.
  EXPECT_FALSE(SocketPair::hasInput(router, 0));

  zmq_close(dealer);
  zmq_close(router);
  zmq_ctx_term(ctx);
}

TEST(ZmqMessage, FullQueueRefusesWholeMessagesWithoutWaiting) {
  MandatoryRouter sut;
  uint32_t sent = 0;
  DlResult last = DL_OK;
  // The limit ends the loop if the queue never fills; the check for DL_WOULD_BLOCK then fails
  // instead of the test running on. The running number serves as request id, so the reader below
  // can tell the order.
  while (sent < 1000) {
    std::unique_ptr<ZmqMessage> message = sut.answer(sent);
    last = message->send(sut.router, uint64_t{0});
    if (static_cast<int32_t>(last) < 0) {
      EXPECT_EQ(message->getBytesSent(), 0u);
      break;
    }
    ++sent;
  }
  ASSERT_EQ(last, DL_WOULD_BLOCK);
  ASSERT_GT(sent, 0u);

  // Exactly the accepted messages arrive, each whole and in order.
  uint32_t received = 0;
  // Nothing is read until a send was refused, so the queue stays full up to then. The ids must run
  // from 0 to sent - 1, and the equal counts show that the refused message left nothing behind.
  while (SocketPair::hasInput(sut.dealer, 200)) {
    const Frames frames = SocketPair::recvRaw(sut.dealer);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], header(ZmqMessage::READ | wire::kResponseFlag, received));
    ++received;
  }
  EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace comm::datalayer
