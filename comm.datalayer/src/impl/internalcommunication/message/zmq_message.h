#pragma once

// One data-layer message as the ZeroMQ frames it travels in.
//
// Layout after the routing envelope (E = envelope length, delimiter included):
//   E+0 header of entry 0, E+1 address, E+2 data, E+3 token (one per message),
//   E+4 timestamp (notify info in kind 23), E+5 reserved,
//   then per further entry n >= 1: address, data, timestamp, header.
//
// Ownership: the message owns every frame in its slots. A message belongs to
// one thread at a time; it has no lock. Values read from it (messageValue) point
// into its frames and are valid only while the message and that frame live;
// a FlatBuffers value whose table would not start on an 8-byte boundary is
// copied instead.

#include <zmq.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// A peer's ZeroMQ routing identity, as a view of its bytes (not owned).
// Ordering: shorter identities first, then unsigned bytewise.
class ServerAddress {
 public:
  ServerAddress() = default;
  ServerAddress(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
  explicit ServerAddress(zmq_msg_t* frame);
  virtual ~ServerAddress() = default;
  ServerAddress(const ServerAddress&) = default;
  ServerAddress& operator=(const ServerAddress&) = default;

  const uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }
  // Lowercase hexadecimal, two digits per byte, no separators.
  [[gnu::visibility("hidden")]] std::string toHex() const;

  bool operator<(const ServerAddress& other) const;
  [[gnu::visibility("hidden")]] bool operator==(const ServerAddress& other) const;

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

// A value frame seen in place: type code and the payload after it.
// For the inline codes the payload is the 8-byte value word. The payload
// lies where the frame put it and need not be aligned; read FlatBuffers
// tables through getValue.
struct ValueView {
  uint32_t type = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The layout of a message's frames: the size of an entry's header, the
// protocol version, the response and probe bits of the kind word, the
// highest value type a frame may carry and the frames per further entry.
namespace wire {
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kProtocolVersion = 0;
constexpr uint32_t kResponseFlag = 0x80000000u;
constexpr uint32_t kProbeFlag = 0x40000000u;
constexpr uint32_t kMaxVariantType = 29;
constexpr uint64_t kStride = 4;
}  // namespace wire

class ZmqMessage {
 public:
  enum MessageTypes : uint16_t {
    UNKNOWN = 0,
    PING = 1,
    REGISTER = 2,
    UNREGISTER = 3,
    CREATE = 4,
    DELETE = 5,
    READ = 6,
    WRITE = 7,
    BROWSE = 8,
    METADATA = 9,
    STOP = 10,
    REGISTER_RT = 11,
    UNREGISTER_RT = 12,
    SUBSCRIPTION = 13,
    UNSUBSCRIPTION = 14,
    NOTIFICATION = 15,
    KEEPALIVE = 16,
    NOTIFICATION_BROWSE = 17,
    NOTIFICATION_METADATA = 18,
    BULK_READ = 19,
    BULK_WRITE = 20,
    BULK_BROWSE = 21,
    REGISTER_SCOPE = 22,
    NOTIFICATION_EVENT = 23,
    CAPABILITIES = 24,
    MAX_TYPE = 24,
  };

  enum MessageParts : unsigned {
    HEADER = 0,
    ADDRESS = 1,
    DATA = 2,
    TOKEN = 3,
    TIMESTAMP = 4,
    RESERVED = 5,
  };

  struct MessageType {
    MessageTypes type = UNKNOWN;
    bool response = false;
    bool probe = false;
  };

  // One entry: normalised address, token (none when the token is empty),
  // header with version 0, kind, request id and status 0. A message that
  // recv fills starts as any such message: recv drops what it held.
  ZmqMessage(MessageTypes type, std::string address, uint32_t requestId, const Variant& token);
  // Copies every present frame; with stopAtEmpty only up to and including the
  // first empty frame (the routing envelope of a received message).
  ZmqMessage(const ZmqMessage& other, bool stopAtEmpty);
  virtual ~ZmqMessage();

  // Frames are owned: a message is copied only on purpose (constructor above).
  ZmqMessage(const ZmqMessage&) = delete;
  ZmqMessage& operator=(const ZmqMessage&) = delete;

  // Transport. A multipart message goes out whole or not at all: when the
  // socket refuses its first frame, send stops, leaves the message as it was
  // and answers DL_WOULD_BLOCK for a full queue (high-water mark on a socket
  // that does not wait) or DL_COMMUNICATION_ERROR for a peer it cannot
  // reach. A refusal after the first frame (ZeroMQ discards the rest) gives
  // DL_COMMUNICATION_ERROR too.
  DlResult recv(void* socket);
  DlResult send(void* socket, uint64_t first);
  DlResult send(void* socket, zmq_msg_t* identity);

  // Reading.
  zmq_msg_t* getPart(uint64_t i) const;
  zmq_msg_t* getIdentity() const { return getPart(0); }
  zmq_msg_t* getClientIdentity() const;
  uint64_t getDataCount() const { return m_entries; }
  bool fullyAnswered() const { return m_answered >= m_entries; }
  zmq_msg_t* getDataPart(unsigned part) const { return getPart(m_envelope + part); }
  zmq_msg_t* getDataPartIndex(unsigned part, uint64_t n) const;
  zmq_msg_t* getHeader(uint64_t n, bool create);
  MessageType getMessageType(uint64_t n) const;
  uint32_t getRequestID(uint64_t n) const;
  DlResult getStatusCode(uint64_t n) const;
  uint32_t getProtocolVersion() const;
  DlResult checkProtocolVersion() const;
  zmq_msg_t* getAddress(uint64_t n);
  // Address text; null when the entry has none or its frame is not a
  // NUL-terminated text.
  const char* getAddressString(uint64_t n);
  zmq_msg_t* getData(uint64_t n) const;
  zmq_msg_t* getToken() const;
  uint64_t getTimestamp(uint64_t n) const;
  zmq_msg_t* getNotifyInfo(uint64_t n) const;
  // Detail of a read answer: a FlatBuffers table whose field 0 is entry n's
  // timestamp (no field without a timestamp).
  Variant getDetail(uint64_t n) const;
  uint64_t getSize() const;
  uint64_t getBytesReceived() const { return m_bytesReceived; }
  uint64_t getBytesSent() const { return m_bytesSent; }

  static size_t getSizeFrom(const zmq_msg_t* frame);
  static const void* getDataFrom(const zmq_msg_t* frame);
  static int copyPart(zmq_msg_t* destination, const zmq_msg_t* source);

  // Writing.
  DlResult setMessageType(MessageTypes type, bool response, bool probe, uint64_t n);
  DlResult setRequestID(uint32_t id, uint64_t n);
  DlResult setStatusCode(DlResult code, uint64_t n);
  // Normalises the caller's string in place, then stores it.
  DlResult setAddress(std::string& address, uint64_t n);
  static void fixAddress(std::string& address);
  DlResult setData(const Variant* value, uint64_t n);
  DlResult setToken(const Variant* value);
  DlResult setTimestamp(uint64_t time, uint64_t n);
  DlResult setNotifyInfo(const Variant* value, uint64_t n);
  DlResult addData(std::string_view address, const Variant* value, uint64_t time);

  // Frame management.
  void setPart(zmq_msg_t* frame, uint64_t i, bool replace);
  DlResult setDataPartIndex(zmq_msg_t* frame, unsigned part, uint64_t n, bool replace);
  void removePart(uint64_t i);
  void prependPart(const std::string& text);
  DlResult moveMessagePart(ZmqMessage& source, uint64_t n);

  // Diagnostics.
  static std::string dumpPart(const zmq_msg_t* frame, bool withBytes);
  std::string dump(bool withBytes) const;
  void dump(std::ostream& out, bool withBytes) const;

  // The kinds' texts, index = kind; MAX_TYPE + 1 entries.
  static const char* const* enumNamesMessageTypes();

 private:
  // Helpers of the readers and writers below the class, which reach them
  // through the free functions there.
  friend DlResult validateMessage(const ZmqMessage& message);
  friend uint64_t partCount(const ZmqMessage& message);
  friend uint64_t envelopeLength(const ZmqMessage& message);
  friend uint64_t answeredCount(const ZmqMessage& message);
  friend const char* addressText(const ZmqMessage& message, uint64_t n);
  friend int sourceFd(const ZmqMessage& message);
  friend DlResult readValueFrame(const zmq_msg_t* frame, ValueView& out);
  friend DlResult dataValue(const ZmqMessage& message, ValueView& out, uint64_t n);
  friend DlResult tokenValue(const ZmqMessage& message, ValueView& out);
  friend DlResult messageValue(const ZmqMessage& message, Variant& out, uint64_t n);
  friend DlResult frameValue(const zmq_msg_t* frame, Variant& out);
  friend DlResult setRawData(ZmqMessage& message, uint32_t type, const void* payload, size_t size, uint64_t n);
  friend void clearEntryData(ZmqMessage& message, uint64_t n);
  friend void prependIdentity(ZmqMessage& message, const zmq_msg_t* frame);
  friend const char* messageTypeName(uint32_t type);

  // Checks what a receiver relies on: every entry has a 16-byte header, every
  // address frame ends with its only NUL, and every value frame fits its type.
  // DL_COMM_INVALID_HEADER for a bad header or address, DL_COMM_PROTOCOL_ERROR
  // for a bad value frame.
  [[gnu::visibility("hidden")]] DlResult validate() const;

  uint64_t getPartCount() const { return m_count; }
  uint64_t getEnvelopeLength() const { return m_envelope; }
  uint64_t getAnsweredCount() const { return m_answered; }
  [[gnu::visibility("hidden")]] const char* getAddressStringConst(uint64_t n = 0) const;
  // The descriptor of the connection the last recv took the message from;
  // -1 when unknown (in-process).
  int getSourceFd() const { return m_sourceFd; }
  // A value frame read in place. DL_OK with type 0 for a missing or empty
  // frame, one under 4 bytes or with a type code above 29;
  // DL_COMM_PROTOCOL_ERROR for a frame whose size does not fit its type.
  [[gnu::visibility("hidden")]] static DlResult readValueFrame(const zmq_msg_t* frame, ValueView& out);
  [[gnu::visibility("hidden")]] DlResult getDataValue(ValueView& out, uint64_t n = 0) const {
    return readValueFrame(getData(n), out);
  }
  [[gnu::visibility("hidden")]] DlResult getTokenValue(ValueView& out) const { return readValueFrame(getToken(), out); }
  // The same read into a Variant that refers to the frame without owning it;
  // a FlatBuffers table that would not start on an 8-byte boundary is
  // copied into the Variant's own buffer.
  [[gnu::visibility("hidden")]] DlResult getValue(Variant& out, uint64_t n = 0) const;
  [[gnu::visibility("hidden")]] static DlResult getValueFrom(const zmq_msg_t* frame, Variant& out);

  // Value frames from raw parts: the 4-byte type code, then the payload. For
  // the inline codes the payload must be the 8-byte value word.
  [[gnu::visibility("hidden")]] DlResult setDataRaw(uint32_t type, const void* payload, size_t size, uint64_t n = 0);
  // Removes the data frame of entry n (an emptied value part).
  [[gnu::visibility("hidden")]] void clearData(uint64_t n = 0);
  // Prepends a copy of a frame (an identity) to the envelope; a message
  // without envelope gets the delimiter behind it too.
  [[gnu::visibility("hidden")]] void prependFrame(const zmq_msg_t* frame);
  [[gnu::visibility("hidden")]] static const char* messageTypeName(uint32_t type);

  [[gnu::visibility("hidden")]] DlResult setTokenRaw(uint32_t type, const void* payload, size_t size);
  [[gnu::visibility("hidden")]] DlResult setNotifyInfoRaw(uint32_t type, const void* payload, size_t size, uint64_t n = 0);
  // Position of a part of entry n by the layout; kNoPosition when invalid.
  static constexpr uint64_t kNoPosition = ~uint64_t{0};
  [[gnu::visibility("hidden")]] uint64_t positionOf(unsigned part, uint64_t n) const;

  // A slot holds one frame or nothing. Frames are only moved with
  // zmq_msg_move, never bitwise. The frames and their present flags lie in
  // arrays of their own, so a walk over the flags of a large message reads
  // a few kilobytes, not every frame.
  struct Slot {
    zmq_msg_t& msg;
    bool& present;
  };
  // The frames from a slot on that lie side by side, with their flags.
  struct Span {
    zmq_msg_t* msgs;
    bool* present;
    uint64_t length;
  };
  // An overflow chunk: its frames on whole cache lines, then its flags.
  class Chunk {
   public:
    [[gnu::visibility("hidden")]] Chunk() = default;
    [[gnu::visibility("hidden")]] explicit Chunk(uint64_t size);
    [[gnu::visibility("hidden")]] ~Chunk();
    [[gnu::visibility("hidden")]] Chunk(Chunk&& other) noexcept
        : m_msgs(std::exchange(other.m_msgs, nullptr)), m_present(std::exchange(other.m_present, nullptr)) {}
    [[gnu::visibility("hidden")]] Chunk& operator=(Chunk&& other) noexcept;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    explicit operator bool() const { return m_msgs != nullptr; }
    zmq_msg_t* msgs() const { return m_msgs; }
    bool* present() const { return m_present; }

   private:
    zmq_msg_t* m_msgs = nullptr;
    bool* m_present = nullptr;
  };
  static constexpr size_t kInlineSlots = 12;
  // Overflow chunk k holds kFirstChunk << k slots, so a message of n frames
  // makes about log2(n) allocations.
  static constexpr uint64_t kFirstChunk = 16;

  Slot slot(uint64_t i) {
    if (i < kInlineSlots) return {m_inlineMsgs[i], m_inlinePresent[i]};
    const auto [k, offset] = overflowPlace(i - kInlineSlots);
    return {m_overflow[k].msgs()[offset], m_overflow[k].present()[offset]};
  }
  Slot slot(uint64_t i) const { return const_cast<ZmqMessage*>(this)->slot(i); }
  // Chunk and place in it of overflow slot j.
  static std::pair<unsigned, uint64_t> overflowPlace(uint64_t j) {
    const uint64_t q = j / kFirstChunk + 1;
    const unsigned k = static_cast<unsigned>(std::bit_width(q)) - 1;
    return {k, j - kFirstChunk * ((uint64_t{1} << k) - 1)};
  }
  // Slot i and how many slots from it on lie side by side (slot i exists).
  Span span(uint64_t i) {
    if (i < kInlineSlots) return {&m_inlineMsgs[i], &m_inlinePresent[i], kInlineSlots - i};
    const auto [k, offset] = overflowPlace(i - kInlineSlots);
    return {m_overflow[k].msgs() + offset, m_overflow[k].present() + offset, (kFirstChunk << k) - offset};
  }
  static uint64_t overflowCapacity(size_t chunks) { return kFirstChunk * ((uint64_t{1} << chunks) - 1); }
  // Chunks 0 to kKeptChunks - 1 (65520 slots together) of a freed message
  // are kept, one of each size per thread, for the next message the thread
  // makes: a thread that builds or receives a message of many entries again
  // and again reuses the memory instead of having fresh pages mapped each
  // time.
  static constexpr size_t kKeptChunks = 12;
  struct ChunkCache;
  [[gnu::visibility("hidden")]] static ChunkCache* chunkCache();
  [[gnu::visibility("hidden")]] static Chunk takeChunk(size_t k);
  [[gnu::visibility("hidden")]] static void keepChunk(size_t k, Chunk chunk);
  [[gnu::visibility("hidden")]] void resize(uint64_t count);
  // Slots for count frames, without touching them.
  [[gnu::visibility("hidden")]] void reserveSlots(uint64_t count);
  // Slot i with its frame closed and marked present, for a frame that the
  // caller initialises at once: setPart(frame, i, true) without the frame
  // in between.
  [[gnu::visibility("hidden")]] zmq_msg_t* freshPart(uint64_t i);
  // An address frame of the trimmed text, as setAddress writes it.
  [[gnu::visibility("hidden")]] static void initAddressFrame(zmq_msg_t* frame, std::string_view address);
  // setAddress without touching the caller's text.
  [[gnu::visibility("hidden")]] DlResult storeAddress(std::string_view address, uint64_t n);
  [[gnu::visibility("hidden")]] void closeSlot(uint64_t i);
  [[gnu::visibility("hidden")]] void insertFront(zmq_msg_t* frame);
  // Takes the content of frame into slot i (frame is left empty).
  [[gnu::visibility("hidden")]] void takeInto(uint64_t i, zmq_msg_t* frame);
  [[gnu::visibility("hidden")]] void raiseEntryCount(uint64_t i);
  [[gnu::visibility("hidden")]] const zmq_msg_t* header(uint64_t n) const;
  // started: a frame of this message is out already (an identity).
  [[gnu::visibility("hidden")]] DlResult sendFrames(void* socket, uint64_t first, bool started);
  [[gnu::visibility("hidden")]] DlResult setValueFrameAt(uint64_t pos, uint32_t type, const void* payload, size_t size);
  [[gnu::visibility("hidden")]] DlResult setVariantAt(uint64_t pos, const Variant* value);

  std::array<zmq_msg_t, kInlineSlots> m_inlineMsgs;
  std::array<bool, kInlineSlots> m_inlinePresent{};
  // Slots past the inline ones, in chunks that never relocate: a frame is
  // never moved bitwise.
  std::vector<Chunk> m_overflow;
  uint64_t m_count = 0;  // slots in use
  uint64_t m_envelope = 0;
  int m_sourceFd = -1;
  uint64_t m_entries = 0;
  uint64_t m_answered = 0;
  uint64_t m_bytesReceived = 0;
  uint64_t m_bytesSent = 0;
};

// Counters of a message beyond its own operations, for the broker, the
// clients and the providers.
inline uint64_t partCount(const ZmqMessage& message) { return message.getPartCount(); }
inline uint64_t envelopeLength(const ZmqMessage& message) { return message.getEnvelopeLength(); }
inline uint64_t answeredCount(const ZmqMessage& message) { return message.getAnsweredCount(); }
// The descriptor of the connection the last recv took the message from; -1
// when unknown (in-process).
inline int sourceFd(const ZmqMessage& message) { return message.getSourceFd(); }

}  // namespace comm::datalayer
