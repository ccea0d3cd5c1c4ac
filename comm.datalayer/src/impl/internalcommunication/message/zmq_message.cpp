/*
 * Holds one multipart ZeroMQ message as numbered slots and maps the library's entries onto them.
 * The envelope (identities and an empty delimiter) comes first, then six frames for entry 0 and
 * four for each further one; positionOf does that arithmetic for readers and writers alike. recv
 * fills the slots and finds the envelope, validate checks the contents, the setters replace frames
 * or write header words, and send hands the frames to the socket and leaves their slots empty. A
 * slot owns its frame only while its present flag is set, and a missing one goes out as an empty
 * frame.
 */
#include "zmq_message.h"

#include "comm/datalayer/variant.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>

namespace comm::datalayer {

// readWord, writeWord and the value frames copy native integers straight from and to the wire,
// without swapping bytes.
static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

namespace {

// The index is the kind's number on the wire: "ping" is 1, "capabilities" 24. Number 10 has no
// name and stays empty, so the later ones keep their places.
const char* const kTypeNames[ZmqMessage::MAX_TYPE + 1] = {
    "unknown",      "ping",           "register",     "unregister",          "create",
    "delete",       "read",           "write",        "browse",              "metadata",
    "",             "register-rt",    "unregister-rt", "subscription",       "unsubscription",
    "notification", "keepalive",      "notification-browse", "notification-metadata", "bulk-read",
    "bulk-write",   "bulk-browse",    "register-scope", "notification-event", "capabilities",
};

// Word 0 of a header is the version, 1 the kind and flags, 2 the request id, 3 the status. The
// frame must hold 4 * word + 4 bytes, which the callers settle by the header's size; memcpy allows
// an unaligned frame.
uint32_t readWord(const zmq_msg_t* frame, size_t word) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(zmq_msg_data(const_cast<zmq_msg_t*>(frame))) + 4 * word, 4);
  return v;
}

// Changes bytes that other frames may share, so ownBytes has to run first unless the frame is new.
void writeWord(zmq_msg_t* frame, size_t word, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(zmq_msg_data(frame)) + 4 * word, &v, 4);
}

// A frame's bytes may lie in storage that other frames share: a frame
// received without a copy points into the receive buffer of its socket, and
// a copied frame shares its bytes with the original, which another thread
// may hold (the broker forwards frames, a subscription keeps the request's).
// Bytes held in the frame itself are the frame's own; others are copied
// into a frame of this message's own before they are changed.
void ownBytes(zmq_msg_t* frame) {
  // libzmq keeps small contents inside the zmq_msg_t itself: a data address within the struct
  // means that no other frame shares these bytes. Compared as integers, since the two pointers may
  // belong to different objects.
  const auto data = reinterpret_cast<uintptr_t>(zmq_msg_data(frame));
  const auto self = reinterpret_cast<uintptr_t>(frame);
  if (data >= self && data < self + sizeof(zmq_msg_t)) return;
  const size_t size = zmq_msg_size(frame);
  zmq_msg_t own;
  if (zmq_msg_init_size(&own, size) != 0) return;
  if (size != 0) std::memcpy(zmq_msg_data(&own), zmq_msg_data(frame), size);
  zmq_msg_move(frame, &own);
  zmq_msg_close(&own);
}

size_t frameSize(const zmq_msg_t* frame) { return zmq_msg_size(const_cast<zmq_msg_t*>(frame)); }

const uint8_t* frameData(const zmq_msg_t* frame) {
  return static_cast<const uint8_t*>(zmq_msg_data(const_cast<zmq_msg_t*>(frame)));
}

// Current time as 100-ns intervals since 1601-01-01 UTC.
uint64_t nowTimestamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds times 10^7 plus nanoseconds / 100, moved from the 1970 epoch to 1601: 11644473600
  // seconds lie between them. 1 s and 500 ns after 1970 give 10000005 plus that offset.
  return static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100ull +
         116444736000000000ull;
}

bool isInlineType(uint32_t type) { return type <= 11 || type == 27 || type == 29; }

// Element size of the fixed-size array codes; 0 for codes without one.
size_t arrayElementSize(uint32_t type) {
  switch (type) {
    case 13: case 14: case 15: return 1;   // bool8, int8, uint8
    case 16: case 17: return 2;            // int16, uint16
    case 18: case 19: case 22: return 4;   // int32, uint32, float32
    case 20: case 21: case 23: return 8;   // int64, uint64, float64
    case 28: return 8;                     // timestamps
    default: return 0;
  }
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
// Frames reach another thread through libzmq without a copy; libzmq is not
// instrumented, so the hand-over is announced to the race detector here.
void announceSend(zmq_msg_t* frame) { __tsan_release(zmq_msg_data(frame)); }
void announceReceive(zmq_msg_t* frame) { __tsan_acquire(zmq_msg_data(frame)); }
#else
void announceSend(zmq_msg_t*) {}
void announceReceive(zmq_msg_t*) {}
#endif

int sendFrame(zmq_msg_t* frame, void* socket, int flags) {
  announceSend(frame);
  int rc;
  do {
    // A signal may interrupt the call before anything is sent, so it is repeated. On any other
    // failure the frame still belongs to the caller.
    rc = zmq_msg_send(frame, socket, flags);
  } while (rc == -1 && zmq_errno() == EINTR);
  return rc;
}

// A refused first frame: EAGAIN is a full queue (high-water mark, no wait),
// everything else a peer the socket cannot reach.
DlResult sendRefused() { return zmq_errno() == EAGAIN ? DlResult(DL_WOULD_BLOCK) : DlResult(DL_COMMUNICATION_ERROR); }

constexpr uint32_t kFlatbuffersCode = 26;
constexpr uintptr_t kTableAlignment = 8;

bool tableAligned(const void* payload) { return reinterpret_cast<uintptr_t>(payload) % kTableAlignment == 0; }

// The data pointer lies 4 bytes inside the block, so the block's start travels as the hint and is
// what gets freed.
void freeFrameBuffer(void*, void* hint) { std::free(hint); }

// Receivers read FlatBuffers tables in place: their frame starts 4 bytes
// before an 8-byte boundary, so the table behind the type code starts on it.
int initValueFrame(zmq_msg_t* frame, uint32_t type, size_t size) {
  if (type != kFlatbuffersCode) return zmq_msg_init_size(frame, size);
  // A block at 0x1000 gives a frame at 0x1004: the type code fills 0x1004 to 0x1007 and the table
  // starts at 0x1008. size counts the type code too.
  auto* base = static_cast<uint8_t*>(std::malloc(size + 4));  // malloc's alignment is at least 8
  if (base == nullptr) return -1;
  // On failure ZeroMQ has not taken the block, so freeFrameBuffer will not run for it.
  if (zmq_msg_init_data(frame, base + 4, size, freeFrameBuffer, base) != 0) {
    std::free(base);
    return -1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- ServerAddress

ServerAddress::ServerAddress(zmq_msg_t* frame) {
  // Refers to the frame's bytes without owning them: the frame has to stay alive and unchanged as
  // long as this address is used.
  if (frame != nullptr) {
    m_data = frameData(frame);
    m_size = frameSize(frame);
  }
}

std::string ServerAddress::toHex() const {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(m_size * 2);
  for (size_t i = 0; i < m_size; ++i) {
    out.push_back(digits[m_data[i] >> 4]);
    out.push_back(digits[m_data[i] & 0x0f]);
  }
  return out;
}

bool ServerAddress::operator<(const ServerAddress& other) const {
  // Size decides before content: the one byte ff sorts before the two bytes 00 00.
  if (m_size != other.m_size) return m_size < other.m_size;
  return m_size != 0 && std::memcmp(m_data, other.m_data, m_size) < 0;
}

bool ServerAddress::operator==(const ServerAddress& other) const {
  return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
}

// ------------------------------------------------------------- slot handling

ZmqMessage::ZmqMessage(MessageTypes type, std::string address, uint32_t requestId, const Variant& token) {
  // The zeroed header comes first: the calls below write their words into it. setAddress trims
  // this constructor's own copy of the text.
  getHeader(0, true);
  setMessageType(type, false, false, 0);
  setRequestID(requestId, 0);
  setAddress(address, 0);
  setToken(&token);
  m_entries = 1;
}

// zmq_msg_copy shares large content between both messages instead of copying it; ownBytes
// separates them before a header word is changed.
ZmqMessage::ZmqMessage(const ZmqMessage& other, bool stopAtEmpty) {
  m_envelope = other.m_envelope;
  m_sourceFd = other.m_sourceFd;
  if (!stopAtEmpty) {
    // Every frame, in one go: the slots up to the last frame, then the
    // frames, then the entry count of the last (counts only grow with i).
    uint64_t end = other.m_count;
    while (end > 0 && !other.slot(end - 1).present) --end;
    resize(end);
    for (uint64_t i = 0; i < end; ++i) {
      const Slot s = other.slot(i);
      if (!s.present) continue;
      Slot d = slot(i);
      zmq_msg_init(&d.msg);
      zmq_msg_copy(&d.msg, const_cast<zmq_msg_t*>(&s.msg));
      d.present = true;
    }
    if (end > 0) raiseEntryCount(end - 1);
    return;
  }
  uint64_t last = 0;
  bool any = false;
  // With stopAtEmpty the copy ends after the first empty frame: of a
  // received message that is its envelope with the delimiter.
  for (uint64_t i = 0; i < other.m_count; ++i) {
    const Slot s = other.slot(i);
    const bool empty = !s.present || frameSize(&s.msg) == 0;
    if (s.present) {
      resize(i + 1);
      Slot d = slot(i);
      zmq_msg_init(&d.msg);
      zmq_msg_copy(&d.msg, const_cast<zmq_msg_t*>(&s.msg));
      d.present = true;
      last = i;
      any = true;
    }
    if (stopAtEmpty && empty) {
      if (!s.present) {
        // Keep the delimiter as an empty frame.
        resize(i + 1);
        Slot d = slot(i);
        zmq_msg_init(&d.msg);
        d.present = true;
        last = i;
        any = true;
      }
      break;
    }
  }
  resize(any ? last + 1 : 0);
  for (uint64_t i = 0; i < m_count; ++i) {
    // raiseEntryCount passes over envelope frames, so a plain envelope copy gains no entry here
    // and can be filled by moveMessagePart.
    if (slot(i).present) raiseEntryCount(i);
  }
}

ZmqMessage::~ZmqMessage() {
  // Frames are closed first: a kept or freed chunk is treated as raw memory and would not close
  // them.
  resize(0);
  for (size_t k = 0; k < m_overflow.size(); ++k) keepChunk(k, std::move(m_overflow[k]));
}

namespace {

// The kept chunks of this thread. The flag outlives the cache, so a message
// freed during the thread's end (after the cache) frees its chunks.
thread_local bool t_chunksGone = false;

}  // namespace

ZmqMessage::Chunk::Chunk(uint64_t size)
    : m_msgs(static_cast<zmq_msg_t*>(::operator new[](size * sizeof(zmq_msg_t), std::align_val_t{64}))),
      m_present(new bool[size]) {}

ZmqMessage::Chunk::~Chunk() {
  // Allocated with 64-byte alignment, so the matching aligned form has to free it. Frames still
  // open are not closed here.
  if (m_msgs != nullptr) ::operator delete[](m_msgs, std::align_val_t{64});
  delete[] m_present;
}

ZmqMessage::Chunk& ZmqMessage::Chunk::operator=(Chunk&& other) noexcept {
  if (this != &other) {
    Chunk gone(std::move(*this));
    m_msgs = std::exchange(other.m_msgs, nullptr);
    m_present = std::exchange(other.m_present, nullptr);
  }
  return *this;
}

struct ZmqMessage::ChunkCache {
  std::array<Chunk, kKeptChunks> chunks;
  [[gnu::visibility("hidden")]] ~ChunkCache() { t_chunksGone = true; }
};

ZmqMessage::ChunkCache* ZmqMessage::chunkCache() {
  // Checked before the thread_local below, which must not be touched once its destructor has run.
  if (t_chunksGone) return nullptr;
  thread_local ChunkCache cache;
  return &cache;
}

ZmqMessage::Chunk ZmqMessage::takeChunk(size_t k) {
  // Only the first kKeptChunks sizes are cached, one chunk of each per thread; it is moved out
  // when taken, so two messages never share it.
  ChunkCache* cache = k < kKeptChunks ? chunkCache() : nullptr;
  if (cache != nullptr && cache->chunks[k]) return std::move(cache->chunks[k]);
  // Not zeroed: a slot's frame and flag are set when it is taken into use.
  return Chunk(kFirstChunk << k);
}

void ZmqMessage::keepChunk(size_t k, Chunk chunk) {
  ChunkCache* cache = k < kKeptChunks ? chunkCache() : nullptr;
  if (cache != nullptr && !cache->chunks[k]) cache->chunks[k] = std::move(chunk);
}

// Leaves a hole: the slot count and the positions of the other frames stay.
void ZmqMessage::closeSlot(uint64_t i) {
  Slot s = slot(i);
  if (s.present) {
    zmq_msg_close(&s.msg);
    s.present = false;
  }
}

// Adds storage only: m_count and the new flags stay as they are. Chunk k has kFirstChunk << k
// slots, so each is twice the last. Frames already stored stay where they are.
void ZmqMessage::reserveSlots(uint64_t count) {
  while (count > kInlineSlots + overflowCapacity(m_overflow.size())) m_overflow.push_back(takeChunk(m_overflow.size()));
}

void ZmqMessage::resize(uint64_t count) {
  // Slots from..m_count are closed when shrinking, from..count emptied when
  // growing, one run of side-by-side slots at a time.
  const uint64_t from = std::min(m_count, count);
  // Going from 3 slots to 5 gives the range 3 to 5 and clears flags 3 and 4; from 5 to 3 the same
  // two slots are closed. Chunks are kept when shrinking, for the next growth.
  const uint64_t to = std::max(m_count, count);
  const bool shrink = count < m_count;
  if (!shrink) reserveSlots(count);
  for (uint64_t i = from; i < to;) {
    const Span run = span(i);
    const uint64_t stop = std::min(to, i + run.length);
    for (uint64_t j = 0; i < stop; ++i, ++j) {
      if (shrink && run.present[j]) zmq_msg_close(run.msgs + j);
      // New memory holds arbitrary flags, so growing has to clear them before a slot is looked at.
      run.present[j] = false;
    }
  }
  m_count = count;
}

// Does not raise the entry count, unlike setPart; the given frame is left empty and still has to
// be closed by its owner.
void ZmqMessage::takeInto(uint64_t i, zmq_msg_t* frame) {
  if (i >= m_count) resize(i + 1);
  Slot s = slot(i);
  if (!s.present) {
    zmq_msg_init(&s.msg);
    s.present = true;
  }
  zmq_msg_move(&s.msg, frame);  // releases the old content first
}

void ZmqMessage::raiseEntryCount(uint64_t i) {
  if (i < m_envelope) return;
  // k is the place behind the envelope. 0 to 5 belong to entry 0; 6 to 9 give entry 1, 10 gives
  // (10 - 6) / 4 + 1 = 2 and so a count of 3.
  const uint64_t k = i - m_envelope;
  const uint64_t entry = k < 6 ? 0 : (k - 6) / 4 + 1;
  m_entries = std::max(m_entries, entry + 1);
}

zmq_msg_t* ZmqMessage::getPart(uint64_t i) const {
  if (i >= m_count) return nullptr;
  const Slot s = slot(i);
  return s.present ? const_cast<zmq_msg_t*>(&s.msg) : nullptr;
}

zmq_msg_t* ZmqMessage::getClientIdentity() const {
  // The last identity stands just before the delimiter: with two identities the envelope is 3 and
  // the answer is frame 1.
  if (m_envelope < 2) return nullptr;
  return getPart(m_envelope - 2);
}

uint64_t ZmqMessage::positionOf(unsigned part, uint64_t n) const {
  if (part > RESERVED) return kNoPosition;
  if (n == 0 || part == TOKEN || part == RESERVED) return m_envelope + part;
  // With an envelope of 2, entry 2 starts at 2 + 6 + 4 = 12: address 12, data 13, timestamp 14,
  // header 15.
  const uint64_t base = m_envelope + 6 + 4 * (n - 1);
  switch (part) {
    case ADDRESS: return base;
    case DATA: return base + 1;
    case TIMESTAMP: return base + 2;
    case HEADER: return base + 3;
    default: return kNoPosition;
  }
}

zmq_msg_t* ZmqMessage::getDataPartIndex(unsigned part, uint64_t n) const {
  const uint64_t pos = positionOf(part, n);
  return pos == kNoPosition ? nullptr : getPart(pos);
}

// Hands out a slot marked present whose frame is not initialised: the caller has to call a
// zmq_msg_init function on it at once, before anything can close it.
zmq_msg_t* ZmqMessage::freshPart(uint64_t i) {
  if (i >= m_count) resize(i + 1);
  Slot s = slot(i);
  if (s.present) zmq_msg_close(&s.msg);
  s.present = true;
  raiseEntryCount(i);
  return &s.msg;
}

// Takes the content out of frame; the caller's frame stays valid but empty and is still closed by
// the caller.
void ZmqMessage::setPart(zmq_msg_t* frame, uint64_t i, bool replace) {
  if (frame == nullptr) return;
  if (i >= m_count) resize(i + 1);
  Slot s = slot(i);
  if (s.present && replace) zmq_msg_close(&s.msg);
  zmq_msg_init(&s.msg);
  s.present = true;
  zmq_msg_move(&s.msg, frame);
  raiseEntryCount(i);
}

DlResult ZmqMessage::setDataPartIndex(zmq_msg_t* frame, unsigned part, uint64_t n, bool replace) {
  // Token and reserved frame are refused for later entries, as positionOf would lead them to entry
  // 0's frames.
  if (n >= 1 && part != HEADER && part != ADDRESS && part != DATA && part != TIMESTAMP) return DL_INVALID_ADDRESS;
  const uint64_t pos = positionOf(part, n);
  if (pos == kNoPosition) return DL_INVALID_ADDRESS;
  setPart(frame, pos, replace);
  return DL_OK;
}

void ZmqMessage::removePart(uint64_t i) {
  if (i >= m_count) return;
  closeSlot(i);
  // Only the very last frame shortens the message. One in the middle becomes a hole, as the frames
  // behind it must keep their positions. m_entries is not lowered.
  if (i + 1 == m_count) resize(m_count - 1);
}

void ZmqMessage::insertFront(zmq_msg_t* frame) {
  resize(m_count + 1);
  // From the back to the front, so that every frame moves into a slot already vacated.
  for (uint64_t i = m_count - 1; i > 0; --i) {
    Slot to = slot(i);
    Slot from = slot(i - 1);
    if (from.present) {
      if (!to.present) zmq_msg_init(&to.msg);
      to.present = true;
      zmq_msg_move(&to.msg, &from.msg);
      zmq_msg_close(&from.msg);
      from.present = false;
    } else {
      closeSlot(i);
    }
  }
  Slot first = slot(0);
  zmq_msg_init(&first.msg);
  first.present = true;
  zmq_msg_move(&first.msg, frame);
  // Envelope and frames grow together, so every entry keeps its part numbers and the entry count
  // holds.
  ++m_envelope;
}

void ZmqMessage::prependPart(const std::string& text) {
  zmq_msg_t frame;
  zmq_msg_init_size(&frame, text.size() + 1);
  std::memcpy(zmq_msg_data(&frame), text.c_str(), text.size() + 1);
  insertFront(&frame);
  zmq_msg_close(&frame);
}

void ZmqMessage::prependFrame(const zmq_msg_t* frame) {
  // The delimiter has to be there before the identity, because each frame goes in front of the
  // last one.
  if (m_envelope == 0) {
    zmq_msg_t delimiter;
    zmq_msg_init(&delimiter);
    insertFront(&delimiter);
    zmq_msg_close(&delimiter);
  }
  zmq_msg_t copy;
  copyPart(&copy, frame);
  insertFront(&copy);
  zmq_msg_close(&copy);
}

int ZmqMessage::copyPart(zmq_msg_t* destination, const zmq_msg_t* source) {
  if (destination == nullptr || source == nullptr) return 0;
  const size_t size = frameSize(source);
  int rc = zmq_msg_init_size(destination, size);
  if (rc == 0 && size != 0) std::memcpy(zmq_msg_data(destination), frameData(source), size);
  return rc;
}

size_t ZmqMessage::getSizeFrom(const zmq_msg_t* frame) { return frame == nullptr ? 0 : frameSize(frame); }

const void* ZmqMessage::getDataFrom(const zmq_msg_t* frame) { return frame == nullptr ? nullptr : frameData(frame); }

// ------------------------------------------------------------------ transport

DlResult ZmqMessage::recv(void* socket) {
  resize(0);
  m_sourceFd = -1;
  m_envelope = 0;
  m_entries = 0;
  m_answered = 0;
  m_bytesReceived = 0;
  bool envelopeKnown = false;
  bool more = true;
  while (more) {
    resize(m_count + 1);
    Slot s = slot(m_count - 1);
    zmq_msg_init(&s.msg);
    s.present = true;
    int rc;
    do {
      rc = zmq_msg_recv(&s.msg, socket, 0);
    } while (rc == -1 && zmq_errno() == EINTR);
    if (rc == -1) {
      resize(m_count - 1);
      break;
    }
    announceReceive(&s.msg);
    // Read now: a frame moved to other storage later may not keep it. A
    // ROUTER's own identity frame carries none, the peer's frames do.
    if (m_sourceFd < 0) m_sourceFd = zmq_msg_get(&s.msg, ZMQ_SRCFD);
    const size_t size = frameSize(&s.msg);
    m_bytesReceived += size + 4;
    const uint64_t i = m_count;
    if (!envelopeKnown) {
      if (size == 0) {
        envelopeKnown = true;
        // i counts the delimiter too: an identity and the empty frame give an envelope of 2. Later
        // empty frames are plain parts.
        m_envelope = i;
        m_entries = 1;
      }
    } else {
      const uint64_t k = i - m_envelope;
      // k frames lie behind the delimiter. Entry 1 counts from its third frame on (k = 9), the
      // next at k = 13; if its header then fails to come, validate rejects the message.
      if (k > 5 && (k - 5) % 4 == 0) ++m_entries;
    }
    more = zmq_msg_more(&s.msg) != 0;
  }
  const DlResult version = checkProtocolVersion();
  // A negative result is an error. Responses are not bounced, so an answer never draws another
  // answer.
  if (static_cast<int32_t>(version) < 0 && !getMessageType(0).response) {
    // Only a ROUTER bounces it, along the envelope to its sender: a DEALER
    // sending it back would ping-pong it with the ROUTER it came from.
    int socketType = 0;
    size_t typeSize = sizeof socketType;
    const bool router = zmq_getsockopt(socket, ZMQ_TYPE, &socketType, &typeSize) == 0 && socketType == ZMQ_ROUTER;
    if (router && m_envelope >= 2) {
      // Along with the code, setStatusCode marks the message as a response. The send then takes
      // the frames if it succeeds, so the message may be empty afterwards.
      setStatusCode(DL_VERSION_MISMATCH, 0);
      send(socket, uint64_t{0});
    }
  }
  return version;
}

DlResult ZmqMessage::send(void* socket, uint64_t first) { return sendFrames(socket, first, false); }

DlResult ZmqMessage::sendFrames(void* socket, uint64_t first, bool started) {
  m_bytesSent = 0;
  // Without an envelope the receiver could not find entry 0, so an empty frame goes ahead.
  const bool needDelimiter = m_envelope == 0;
  const bool anyFrame = first < m_count;
  // Once a frame is out the rest must follow: after a refusal in the middle
  // ZeroMQ has taken back the message and discards its remaining frames.
  bool torn = false;
  if (needDelimiter) {
    zmq_msg_t delimiter;
    zmq_msg_init(&delimiter);
    if (sendFrame(&delimiter, socket, anyFrame ? ZMQ_SNDMORE : 0) == -1) {
      const DlResult refused = sendRefused();
      zmq_msg_close(&delimiter);
      // Reported as a refusal only if no identity frame went before; then the message is untouched
      // and can be queued.
      if (!started) return refused;
      torn = true;
    }
    m_bytesSent += 4;
    started = true;
  }
  for (uint64_t i = first; i < m_count;) {
    const Span run = span(i);
    const uint64_t stop = std::min(m_count, i + run.length);
    for (uint64_t j = 0; i < stop; ++i, ++j) {
      zmq_msg_t* frame = run.msgs + j;
      bool& present = run.present[j];
      // A hole is sent as an empty frame, which keeps the positions behind it right for the
      // receiver.
      if (!present) zmq_msg_init(frame);
      const int flags = (i + 1 < m_count) ? ZMQ_SNDMORE : 0;
      // A sent frame's size is what the send answers (frames stay far
      // below its cap of INT_MAX).
      const int sent = sendFrame(frame, socket, flags);
      size_t size = static_cast<size_t>(sent);
      if (sent == -1) {
        // Nothing went out: the message stays as it was. A ROUTER would take
        // the next frame for the identity of another peer.
        if (!started) {
          // The slot has an initialised frame by now, even if it was a hole before, and so has to
          // be closed later.
          present = true;
          return sendRefused();
        }
        torn = true;
        // A failed frame is dropped here.
        size = frameSize(frame);
        zmq_msg_close(frame);
      }
      // ZeroMQ has taken the frame and left nothing to close.
      present = false;
      started = true;
      m_bytesSent += size + 4;
    }
  }
  // A torn message is an error rather than DL_WOULD_BLOCK, so that nobody queues it: its frames
  // are gone.
  return torn ? DlResult(DL_COMMUNICATION_ERROR) : DlResult(DL_OK);
}

DlResult ZmqMessage::send(void* socket, zmq_msg_t* identity) {
  if (identity == nullptr) return send(socket, uint64_t{0});
  zmq_msg_t copy;
  zmq_msg_init(&copy);
  zmq_msg_copy(&copy, identity);
  const uint64_t identityBytes = frameSize(&copy) + 4;
  if (sendFrame(&copy, socket, ZMQ_SNDMORE) == -1) {
    const DlResult refused = sendRefused();
    zmq_msg_close(&copy);
    return refused;
  }
  // started is true: with the identity out, a refusal is no longer a reason to try again. The byte
  // count begins at 0 there, so the identity's bytes are added afterwards.
  const DlResult result = sendFrames(socket, uint64_t{0}, true);
  m_bytesSent += identityBytes;
  return result;
}

// ------------------------------------------------------------------- reading

const zmq_msg_t* ZmqMessage::header(uint64_t n) const {
  const zmq_msg_t* frame = getDataPartIndex(HEADER, n);
  // A frame of another size is treated as no header, so the word readers below never read past its
  // end.
  if (frame == nullptr || frameSize(frame) != wire::kHeaderSize) return nullptr;
  return frame;
}

zmq_msg_t* ZmqMessage::getHeader(uint64_t n, bool create) {
  const uint64_t pos = positionOf(HEADER, n);
  zmq_msg_t* frame = getPart(pos);
  // Made anew when missing or empty. A frame of a wrong size is returned as it is; hence the size
  // checks in the setters.
  if ((frame == nullptr || frameSize(frame) == 0) && create) {
    frame = freshPart(pos);
    zmq_msg_init_size(frame, wire::kHeaderSize);
    std::memset(zmq_msg_data(frame), 0, wire::kHeaderSize);
  }
  return frame;
}

ZmqMessage::MessageType ZmqMessage::getMessageType(uint64_t n) const {
  MessageType result;
  const zmq_msg_t* h = header(n);
  if (h == nullptr) return result;
  const uint32_t word = readWord(h, 1);
  result.type = static_cast<MessageTypes>(word & 0xffffu);
  result.response = (word & wire::kResponseFlag) != 0;
  result.probe = (word & wire::kProbeFlag) != 0;
  return result;
}

uint32_t ZmqMessage::getRequestID(uint64_t n) const {
  const zmq_msg_t* h = header(n);
  return h == nullptr ? 0 : readWord(h, 2);
}

DlResult ZmqMessage::getStatusCode(uint64_t n) const {
  const zmq_msg_t* h = header(n);
  return h == nullptr ? DlResult(DL_COMM_INVALID_HEADER) : DlResult(readWord(h, 3));
}

uint32_t ZmqMessage::getProtocolVersion() const {
  const zmq_msg_t* h = header(0);
  return h == nullptr ? 0xffffffffu : readWord(h, 0);
}

DlResult ZmqMessage::checkProtocolVersion() const {
  return getProtocolVersion() == wire::kProtocolVersion ? DlResult(DL_OK) : DlResult(DL_VERSION_MISMATCH);
}

const char* ZmqMessage::getAddressStringConst(uint64_t n) const {
  const zmq_msg_t* frame = getDataPartIndex(ADDRESS, n);
  if (frame == nullptr) return nullptr;
  const size_t size = frameSize(frame);
  const uint8_t* data = frameData(frame);
  // A text that is not NUL-terminated inside its frame is no address.
  if (size == 0 || data[size - 1] != 0) return nullptr;
  // Points into the frame and is valid until that frame is replaced or sent.
  return reinterpret_cast<const char*>(data);
}

zmq_msg_t* ZmqMessage::getAddress(uint64_t n) {
  zmq_msg_t* frame = getDataPartIndex(ADDRESS, n);
  if (frame == nullptr) return nullptr;
  const size_t size = frameSize(frame);
  if (size > 1) {
    const uint8_t* data = frameData(frame);
    // Rewritten only if a slash leads or trails: "/a/b/" becomes "a/b". With size > 1 the index
    // size - 2 is valid and names the last character before the NUL.
    if (data[size - 1] == 0 && (data[0] == '/' || data[size - 2] == '/')) {
      std::string text(reinterpret_cast<const char*>(data));
      setAddress(text, n);
      frame = getDataPartIndex(ADDRESS, n);
    }
  }
  return frame;
}

const char* ZmqMessage::getAddressString(uint64_t n) {
  getAddress(n);
  return getAddressStringConst(n);
}

zmq_msg_t* ZmqMessage::getData(uint64_t n) const {
  zmq_msg_t* frame = getDataPartIndex(DATA, n);
  return (frame == nullptr || frameSize(frame) == 0) ? nullptr : frame;
}

zmq_msg_t* ZmqMessage::getToken() const {
  zmq_msg_t* frame = getDataPart(TOKEN);
  return (frame == nullptr || frameSize(frame) == 0) ? nullptr : frame;
}

uint64_t ZmqMessage::getTimestamp(uint64_t n) const {
  const zmq_msg_t* frame = getDataPartIndex(TIMESTAMP, n);
  // A notify info shares this position; its other size makes it read as no time.
  if (frame == nullptr || frameSize(frame) != 8) return 0;
  uint64_t v = 0;
  std::memcpy(&v, frameData(frame), 8);
  return v;
}

zmq_msg_t* ZmqMessage::getNotifyInfo(uint64_t n) const {
  if (getMessageType(0).type != NOTIFICATION_EVENT) return nullptr;
  zmq_msg_t* frame = getDataPartIndex(TIMESTAMP, n);
  return (frame == nullptr || frameSize(frame) <= 8) ? nullptr : frame;
}

uint64_t ZmqMessage::getSize() const {
  uint64_t total = 0;
  for (uint64_t i = 0; i < m_count; ++i) {
    const Slot s = slot(i);
    if (!s.present) {
      total += 2;
      continue;
    }
    const size_t size = frameSize(&s.msg);
    // 16 bytes count as 18, 300 as 310 and a hole as 2; the byte counts of recv and send add 4 per
    // frame instead.
    total += size < 255 ? size + 2 : size + 10;
  }
  return total;
}

DlResult ZmqMessage::readValueFrame(const zmq_msg_t* frame, ValueView& out) {
  out = ValueView{};
  if (frame == nullptr || frameSize(frame) == 0) return DL_OK;
  const size_t size = frameSize(frame);
  // No type code, or one no value has: nothing to read, an empty value.
  if (size < 4) return DL_OK;
  const uint8_t* data = frameData(frame);
  uint32_t type = 0;
  std::memcpy(&type, data, 4);
  if (type > wire::kMaxVariantType) return DL_OK;
  const uint8_t* payload = data + 4;
  const size_t payloadSize = size - 4;
  if (isInlineType(type)) {
    // The unknown and empty codes carry no value; every other inline code
    // needs its whole 8-byte value word.
    const bool valueless = (type == 0 || type == 29) && payloadSize == 0;
    // Code 29 may come with no payload or with all 8 bytes; code 4 with 5 bytes is an error.
    if (payloadSize != 8 && !valueless) return DL_COMM_PROTOCOL_ERROR;
  } else if (type == 12) {
    if (payloadSize == 0 || payload[payloadSize - 1] != 0) return DL_COMM_PROTOCOL_ERROR;
  } else if (type == 24) {
    // An array of texts may be empty; otherwise its last text has to end within the frame.
    if (payloadSize != 0 && payload[payloadSize - 1] != 0) return DL_COMM_PROTOCOL_ERROR;
  } else if (const size_t element = arrayElementSize(type); element != 0) {
    // Code 18 has 4-byte elements: 12 bytes hold three, 10 bytes are refused.
    if (payloadSize % element != 0) return DL_COMM_PROTOCOL_ERROR;
  }
  out.type = type;
  // Points into the frame, so the view lives no longer than it. Codes without a check above, such
  // as FlatBuffers, are passed on with whatever size they have.
  out.data = payload;
  out.size = payloadSize;
  return DL_OK;
}

DlResult ZmqMessage::validate() const {
  if (m_envelope == 0 || m_entries == 0) return DL_COMM_INVALID_HEADER;
  const bool event = getMessageType(0).type == NOTIFICATION_EVENT;
  ValueView view;
  for (uint64_t n = 0; n < m_entries; ++n) {
    if (header(n) == nullptr) return DL_COMM_INVALID_HEADER;
    if (const zmq_msg_t* address = getDataPartIndex(ADDRESS, n); address != nullptr && frameSize(address) != 0) {
      const size_t size = frameSize(address);
      const void* firstNul = std::memchr(frameData(address), 0, size);
      // The first NUL must be the last byte: "a/b" in 4 bytes passes, a NUL in the middle does
      // not.
      if (firstNul != frameData(address) + size - 1) return DL_COMM_INVALID_HEADER;
    }
    if (static_cast<int32_t>(readValueFrame(getData(n), view)) < 0) return DL_COMM_PROTOCOL_ERROR;
    if (const zmq_msg_t* ts = getDataPartIndex(TIMESTAMP, n); ts != nullptr) {
      const size_t size = frameSize(ts);
      if (event && size > 8) {
        if (static_cast<int32_t>(readValueFrame(ts, view)) < 0) return DL_COMM_PROTOCOL_ERROR;
      } else if (size != 0 && size != 8) {
        return DL_COMM_PROTOCOL_ERROR;
      }
    }
  }
  if (static_cast<int32_t>(readValueFrame(getToken(), view)) < 0) return DL_COMM_PROTOCOL_ERROR;
  return DL_OK;
}

// ------------------------------------------------------------------- writing

DlResult ZmqMessage::setMessageType(MessageTypes type, bool response, bool probe, uint64_t n) {
  zmq_msg_t* h = getHeader(n, true);
  if (h == nullptr || frameSize(h) != wire::kHeaderSize) return DL_FAILED;
  // The word is changed in place, so the bytes must belong to this message alone.
  ownBytes(h);
  const uint32_t old = readWord(h, 1);
  uint32_t word = static_cast<uint32_t>(type) & 0xffffu;
  if (response) word |= wire::kResponseFlag;
  // A probe flag once set stays set, also when the message is turned into its answer.
  if (probe || (old & wire::kProbeFlag) != 0) word |= wire::kProbeFlag;
  writeWord(h, 1, word);
  return DL_OK;
}

DlResult ZmqMessage::setRequestID(uint32_t id, uint64_t n) {
  zmq_msg_t* h = getHeader(n, true);
  if (h == nullptr || frameSize(h) != wire::kHeaderSize) return DL_FAILED;
  ownBytes(h);
  writeWord(h, 2, id);
  return DL_OK;
}

DlResult ZmqMessage::setStatusCode(DlResult code, uint64_t n) {
  zmq_msg_t* h = getHeader(n, false);
  if (h == nullptr || frameSize(h) != wire::kHeaderSize) return DL_FAILED;
  ownBytes(h);
  writeWord(h, 3, static_cast<uint32_t>(code));
  const uint32_t word = readWord(h, 1);
  // Each entry counts as answered once; a second status only replaces the code.
  if ((word & wire::kResponseFlag) == 0) {
    ++m_answered;
    writeWord(h, 1, word | wire::kResponseFlag);
  }
  // An answer without a time gets the current one; a time already there stays.
  if (getTimestamp(n) == 0) setTimestamp(nowTimestamp(), n);
  if (n == 0) {
    const uint32_t kind = word & 0xffffu;
    // The token is not sent back, except on the two browse kinds; word still holds the kind as
    // read.
    if (kind != BROWSE && kind != NOTIFICATION_BROWSE) removePart(positionOf(TOKEN, 0));
  }
  return DL_OK;
}

void ZmqMessage::fixAddress(std::string& address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  size_t lead = 0;
  while (lead < address.size() && address[lead] == '/') ++lead;
  // "//a//b/" becomes "a//b": slashes inside stay, and a text of slashes alone becomes empty.
  address.erase(0, lead);
}

DlResult ZmqMessage::setAddress(std::string& address, uint64_t n) {
  fixAddress(address);
  return storeAddress(address, n);
}

void ZmqMessage::initAddressFrame(zmq_msg_t* frame, std::string_view address) {
  // The same trim as fixAddress, without a copy of the text.
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  while (!address.empty() && address.front() == '/') address.remove_prefix(1);
  address = address.substr(0, address.find('\0'));  // text ends at its first NUL
  zmq_msg_init_size(frame, address.size() + 1);
  auto* data = static_cast<char*>(zmq_msg_data(frame));
  if (!address.empty()) std::memcpy(data, address.data(), address.size());
  data[address.size()] = '\0';
}

DlResult ZmqMessage::storeAddress(std::string_view address, uint64_t n) {
  // A later entry needs a header to be valid, so one is made with its address.
  if (n >= 1) getHeader(n, true);
  const uint64_t pos = positionOf(ADDRESS, n);
  const zmq_msg_t* old = getPart(pos);
  const auto* text = reinterpret_cast<const uint8_t*>(address.data());
  // freshPart closes the old frame before the text is copied, so a text from that very frame, such
  // as addressText returns, needs a separate new frame first. std::less orders pointers of
  // different objects, which < does not promise.
  if (old != nullptr && !address.empty() && std::less_equal<>()(frameData(old), text) &&
      std::less<>()(text, frameData(old) + frameSize(old))) {
    // The text lies in the frame it replaces.
    zmq_msg_t frame;
    initAddressFrame(&frame, address);
    setPart(&frame, pos, true);
    zmq_msg_close(&frame);
    return DL_OK;
  }
  initAddressFrame(freshPart(pos), address);
  return DL_OK;
}

DlResult ZmqMessage::setValueFrameAt(uint64_t pos, uint32_t type, const void* payload, size_t size) {
  if (type == 0) {
    removePart(pos);
    return DL_OK;
  }
  if (type > wire::kMaxVariantType) return DL_TYPE_MISMATCH;
  if (isInlineType(type) && size != 8) return DL_INVALID_VALUE;
  if (isInlineType(type)) {
    // Type code and value word: a frame too small to need memory of its own.
    zmq_msg_t* inPlace = freshPart(pos);
    // Twelve bytes in all. payload must lie outside the replaced frame, which is closed by now.
    zmq_msg_init_size(inPlace, size + 4);
    auto* data = static_cast<uint8_t*>(zmq_msg_data(inPlace));
    std::memcpy(data, &type, 4);
    std::memcpy(data + 4, payload, size);
    return DL_OK;
  }
  zmq_msg_t frame;
  // Filled in full before setPart drops the old frame, so payload may point into that one, and a
  // failed allocation leaves the message unchanged.
  if (initValueFrame(&frame, type, size + 4) != 0) return DL_OUT_OF_MEMORY;
  auto* data = static_cast<uint8_t*>(zmq_msg_data(&frame));
  std::memcpy(data, &type, 4);
  if (size != 0) std::memcpy(data + 4, payload, size);
  setPart(&frame, pos, true);
  zmq_msg_close(&frame);
  return DL_OK;
}

DlResult ZmqMessage::setDataRaw(uint32_t type, const void* payload, size_t size, uint64_t n) {
  return setValueFrameAt(positionOf(DATA, n), type, payload, size);
}

DlResult ZmqMessage::setTokenRaw(uint32_t type, const void* payload, size_t size) {
  return setValueFrameAt(positionOf(TOKEN, 0), type, payload, size);
}

DlResult ZmqMessage::setNotifyInfoRaw(uint32_t type, const void* payload, size_t size, uint64_t n) {
  return setValueFrameAt(positionOf(TIMESTAMP, n), type, payload, size);
}

void ZmqMessage::clearData(uint64_t n) { removePart(positionOf(DATA, n)); }

DlResult ZmqMessage::setTimestamp(uint64_t time, uint64_t n) {
  zmq_msg_t* frame = freshPart(positionOf(TIMESTAMP, n));
  zmq_msg_init_size(frame, 8);
  std::memcpy(zmq_msg_data(frame), &time, 8);
  return DL_OK;
}

// Appends entry n of source to this message and fills the gap with source's last entry, so source
// stays dense but changes its order: taking 0 from entries 0, 1, 2 leaves 2, 1. A loop over n must
// look at n again after a move.
DlResult ZmqMessage::moveMessagePart(ZmqMessage& source, uint64_t n) {
  const uint64_t count = source.m_entries;
  if (n >= count) return DL_INVALID_ADDRESS;
  const uint64_t m = m_entries;
  if (m == 0) {
    // The first entry brings the token along. It is shared, not moved, as the entries left in
    // source still go with it.
    if (zmq_msg_t* token = source.getPart(source.positionOf(TOKEN, 0)); token != nullptr) {
      zmq_msg_t copy;
      zmq_msg_init(&copy);
      zmq_msg_copy(&copy, token);
      setPart(&copy, positionOf(TOKEN, 0), true);
      zmq_msg_close(&copy);
    }
  }
  static constexpr unsigned kParts[] = {HEADER, ADDRESS, DATA, TIMESTAMP};
  for (unsigned part : kParts) {
    const uint64_t from = source.positionOf(part, n);
    const uint64_t to = positionOf(part, m);
    if (zmq_msg_t* frame = source.getPart(from); frame != nullptr) {
      setPart(frame, to, true);
      source.closeSlot(from);
    } else {
      // A part missing in source must not leave an older frame at the target.
      removePart(to);
    }
  }
  // Counts the entry even when its last frames were holes, for which setPart was not called.
  raiseEntryCount(positionOf(HEADER, m));
  raiseEntryCount(positionOf(ADDRESS, m));
  const uint64_t last = count - 1;
  if (n != last) {
    for (unsigned part : kParts) {
      const uint64_t from = source.positionOf(part, last);
      const uint64_t to = source.positionOf(part, n);
      if (zmq_msg_t* frame = source.getPart(from); frame != nullptr) {
        if (to >= source.m_count) source.resize(to + 1);
        Slot d = source.slot(to);
        if (!d.present) {
          zmq_msg_init(&d.msg);
          d.present = true;
        }
        zmq_msg_move(&d.msg, frame);
        source.closeSlot(from);
      } else {
        source.closeSlot(to);
      }
    }
  }
  if (count == 1) {
    source.resize(std::min(source.m_count, source.m_envelope));
  } else {
    // Of 3 entries two remain: envelope + 6 + 4 frames.
    const uint64_t cut = source.m_envelope + 6 + 4 * (count - 2);
    source.resize(std::min(source.m_count, cut));
  }
  source.m_entries = count - 1;
  return DL_OK;
}

// ---------------------------------------------------------------- diagnostics

std::string ZmqMessage::dumpPart(const zmq_msg_t* frame, bool withBytes) {
  if (frame == nullptr) return "null\n";
  const size_t size = frameSize(frame);
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%03zu] ", size);
  std::string out(buf);
  if (withBytes) {
    const uint8_t* data = frameData(frame);
    const size_t shown = std::min<size_t>(size, 32);
    for (size_t i = 0; i < shown; ++i) {
      std::snprintf(buf, sizeof buf, " %02x", data[i]);
      out += buf;
    }
    if (size > 32) out += " ...";
  }
  out += "\n";
  return out;
}

void ZmqMessage::dump(std::ostream& out, bool withBytes) const {
  out << "zmqMessage: " << static_cast<const void*>(this) << "\n";
  for (uint64_t i = 0; i < m_count; ++i) out << dumpPart(getPart(i), withBytes);
}

std::string ZmqMessage::dump(bool withBytes) const {
  std::ostringstream out;
  dump(out, withBytes);
  return out.str();
}

const char* const* ZmqMessage::enumNamesMessageTypes() { return kTypeNames; }

const char* ZmqMessage::messageTypeName(uint32_t type) { return type <= MAX_TYPE ? kTypeNames[type] : ""; }

}  // namespace comm::datalayer

// ------------------------------------------------------------- Variant glue

namespace comm::datalayer {

namespace {

// Payload of a value as it goes on the wire: the buffer, or the value word.
void variantPayload(const Variant& value, const void*& payload, size_t& size) {
  if (Variant::isBufferType(value.getType())) {
    payload = value.getData();
    size = value.getSize();
  } else {
    payload = value.getData();
    size = 8;
  }
}

}  // namespace

DlResult ZmqMessage::setVariantAt(uint64_t pos, const Variant* value) {
  if (value == nullptr || value->getType() == VariantType::UNKNOWN) {
    removePart(pos);
    return DL_OK;
  }
  const void* payload = nullptr;
  size_t size = 0;
  variantPayload(*value, payload, size);
  return setValueFrameAt(pos, static_cast<uint32_t>(value->getType()), payload, size);
}

DlResult ZmqMessage::setData(const Variant* value, uint64_t n) { return setVariantAt(positionOf(DATA, n), value); }

DlResult ZmqMessage::setToken(const Variant* value) { return setVariantAt(positionOf(TOKEN, 0), value); }

DlResult ZmqMessage::setNotifyInfo(const Variant* value, uint64_t n) {
  return setVariantAt(positionOf(TIMESTAMP, n), value);
}

DlResult ZmqMessage::getValue(Variant& out, uint64_t n) const { return getValueFrom(getData(n), out); }

DlResult ZmqMessage::getValueFrom(const zmq_msg_t* frame, Variant& out) {
  ValueView view;
  const DlResult result = readValueFrame(frame, view);
  // Cleared before the checks, so a failure leaves an empty value rather than the old one.
  out.setType(VariantType::UNKNOWN);
  if (static_cast<int32_t>(result) < 0 || view.type == 0) return result;
  const auto type = static_cast<VariantType>(view.type);
  if (type == VariantType::FLATBUFFERS && !tableAligned(view.data)) {
    // The table's 64-bit fields must not be read misaligned: own copy.
    return out.setFlatbuffers(view.data, view.size);
  }
  if (Variant::isBufferType(type)) {
    // Refers to the frame's bytes: out must not be used after the frame is gone.
    out.setNotOwned(type, view.data, view.size);
    if (type == VariantType::ARRAY_STRING) out.buildStringArray();
  } else {
    out.setType(type);
    if (view.size == 8) std::memcpy(out.getData(), view.data, 8);
  }
  return DL_OK;
}

Variant ZmqMessage::getDetail(uint64_t n) const {
  flatbuffers::FlatBufferBuilder builder(32);
  const auto start = builder.StartTable();
  // 4 is the vtable offset of a table's first field. A time of 0 is left out and reads back as the
  // default.
  if (const uint64_t time = getTimestamp(n); time != 0) builder.AddElement<uint64_t>(4, time, 0);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  Variant detail;
  detail.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return detail;
}

DlResult ZmqMessage::addData(std::string_view address, const Variant* value, uint64_t time) {
  const uint64_t m = m_entries;
  const MessageTypes kind = getMessageType(0).type;
  // Holds when the message ends exactly behind entry m - 1: with an envelope of 1 and one entry,
  // at 7 frames.
  if (m >= 1 && m_count == positionOf(ADDRESS, m)) {
    // The message ends with its last entry, as while a notification is
    // built entry by entry: the new entry's frames are made in place, the
    // same frames as by the steps below.
    const uint64_t base = m_count;
    reserveSlots(base + 4);
    // Raised without resize, so the four flags still have arbitrary values; each is set below.
    m_count = base + 4;
    const Span run = span(base);
    // The four slots may straddle two chunks; then each one is looked up by itself.
    const bool together = run.length >= 4;
    const auto part = [&](uint64_t j) -> Slot {
      return together ? Slot{run.msgs[j], run.present[j]} : slot(base + j);
    };
    Slot name = part(0);
    Slot data = part(1);
    Slot stamp = part(2);
    Slot header = part(3);
    // Version 0, the kind, request id 0, status 0.
    const uint32_t words[4] = {0, static_cast<uint32_t>(kind) & 0xffffu, 0, 0};
    static_assert(sizeof words == wire::kHeaderSize);
    zmq_msg_init_size(&header.msg, wire::kHeaderSize);
    std::memcpy(zmq_msg_data(&header.msg), words, wire::kHeaderSize);
    header.present = true;
    initAddressFrame(&name.msg, address);
    name.present = true;
    zmq_msg_init_size(&stamp.msg, 8);
    std::memcpy(zmq_msg_data(&stamp.msg), &time, 8);
    stamp.present = true;
    // Has to be cleared before setVariantAt, which closes a frame that is marked present.
    data.present = false;
    // Counted before the value is stored: if setVariantAt fails, the entry stays, without data.
    m_entries = m + 1;
    if (value == nullptr || value->getType() == VariantType::UNKNOWN) return DL_OK;
    const auto type = static_cast<uint32_t>(value->getType());
    if (!isInlineType(type)) return setVariantAt(base + 1, value);
    zmq_msg_init_size(&data.msg, 12);
    auto* bytes = static_cast<uint8_t*>(zmq_msg_data(&data.msg));
    std::memcpy(bytes, &type, 4);
    std::memcpy(bytes + 4, value->getData(), 8);
    data.present = true;
    return DL_OK;
  }
  getHeader(m, true);
  setMessageType(kind, false, false, m);
  storeAddress(address, m);
  setTimestamp(time, m);
  return setData(value, m);
}

}  // namespace comm::datalayer
