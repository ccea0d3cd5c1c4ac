/*
 * Takes trace calls from any thread into a bounded ring of records and lets a background thread
 * format and deliver them. push claims a cell and capture copies the names, the format and the raw
 * arguments into it; run wakes at each interval and drain passes the finished records through
 * deliver and format to the callback. Each cell's sequence number hands it from producer to
 * consumer and back. m_drainMutex admits one consumer at a time, and m_stateMutex guards starting
 * and stopping. push refuses records until start has succeeded.
 */
#include "common/log/trace/deferred_trace.h"

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace common::log::trace {

namespace {

constexpr std::size_t ENTITY_MAX_CHARS = DeferredTrace::ENTITY_MAX_CHARS;
constexpr std::size_t NAME_MAX_CHARS = DeferredTrace::NAME_MAX_CHARS;
// Longest conversion directive kept ("%-+ #0" with width and precision).
constexpr std::size_t DIRECTIVE_MAX = 40;
// Leaves one byte of TEXT_SIZE for the closing zero.
constexpr std::size_t TEXT_MAX = DeferredTrace::TEXT_SIZE - 1;

enum class Length : unsigned char { NONE, HH, H, L, LL, J, Z, T, LD };

// One parsed conversion. capture and format both parse the same format text with it, which is how
// they agree on the type and order of the stored arguments.
struct Directive {
  const char* begin = nullptr;  // at the '%'
  std::size_t size = 0;         // up to and with the conversion character
  bool starWidth = false;
  bool starPrecision = false;
  Length length = Length::NONE;
  char conversion = 0;
};

// Parses the conversion directive that starts at `p` (a '%'); null where it is
// one this queue does not take as it is (positional arguments, %n, wide
// characters and strings, unknown conversions).
const char* parseDirective(const char* p, Directive& s) noexcept {
  s = Directive{};
  s.begin = p++;
  while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr) ++p;
  if (*p == '*') {
    s.starWidth = true;
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') ++p;
  }
  // Digits before a '$' were read as a width: "%1$d" arrives here after the 1 and is refused.
  if (*p == '$') return nullptr;
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      s.starPrecision = true;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
  }
  switch (*p) {
    case 'h':
      ++p;
      s.length = Length::H;
      if (*p == 'h') {
        ++p;
        s.length = Length::HH;
      }
      break;
    case 'l':
      ++p;
      s.length = Length::L;
      if (*p == 'l') {
        ++p;
        s.length = Length::LL;
      }
      break;
    case 'q': ++p; s.length = Length::LL; break;
    case 'j': ++p; s.length = Length::J; break;
    case 'z': ++p; s.length = Length::Z; break;
    case 't': ++p; s.length = Length::T; break;
    case 'L': ++p; s.length = Length::LD; break;
    default: break;
  }
  const char c = *p;
  // The zero needs its own test, because strchr also finds the terminator of its string.
  if (c == '\0' || std::strchr("diuoxXcspeEfFgGaA%", c) == nullptr) return nullptr;
  // With 'l' these take wide characters, which the record has no form for.
  if ((c == 'c' || c == 's') && s.length != Length::NONE) return nullptr;
  s.conversion = c;
  s.size = static_cast<std::size_t>(p + 1 - s.begin);
  // format copies the directive into a buffer of DIRECTIVE_MAX + 1 bytes.
  if (s.size > DIRECTIVE_MAX) return nullptr;
  return p + 1;
}

bool isSigned(char c) noexcept { return c == 'd' || c == 'i'; }
bool isUnsigned(char c) noexcept { return c == 'u' || c == 'o' || c == 'x' || c == 'X'; }
bool isFloating(char c) noexcept { return std::strchr("eEfFgGaA", c) != nullptr; }

// Appends values and texts to the record's data without padding. A failed argument() may leave its
// marker byte behind; capture then discards everything after the names.
class Writer {
 public:
  explicit Writer(DeferredTrace::Record& r) : m_data(r.data) {}
  std::size_t used() const noexcept { return m_used; }
  template <typename T>
  bool value(T v) noexcept {
    // m_used stays within DATA_SIZE, so the subtraction cannot wrap.
    if (DeferredTrace::DATA_SIZE - m_used < sizeof v) return false;
    std::memcpy(m_data + m_used, &v, sizeof v);
    m_used += sizeof v;
    return true;
  }
  // A zero-ended copy of at most `max` characters; false when out of room.
  bool text(const char* s, std::size_t max, uint16_t& offset) noexcept {
    if (s == nullptr) {
      offset = DeferredTrace::NO_TEXT;
      return true;
    }
    const std::size_t n = strnlen(s, max);
    // The extra byte is for the zero: "ab" written at 10 fills bytes 10 to 12 and moves m_used to
    // 13.
    if (DeferredTrace::DATA_SIZE - m_used < n + 1) return false;
    offset = static_cast<uint16_t>(m_used);
    std::memcpy(m_data + m_used, s, n);
    m_data[m_used + n] = '\0';
    m_used += n + 1;
    return true;
  }
  // A captured string argument: a byte telling null apart, then the text.
  bool argument(const char* s) noexcept {
    if (!value<unsigned char>(s != nullptr ? 1 : 0)) return false;
    uint16_t ignored = 0;
    return s == nullptr || text(s, TEXT_MAX, ignored);
  }

 private:
  unsigned char* m_data;
  std::size_t m_used = 0;
};

// Reads back what Writer stored. It checks no bounds, so the caller must ask for the same types in
// the same order; memcpy is used because values lie unaligned.
class Reader {
 public:
  explicit Reader(const unsigned char* p) : m_p(p) {}
  template <typename T>
  T value() noexcept {
    T v;
    std::memcpy(&v, m_p, sizeof v);
    m_p += sizeof v;
    return v;
  }
  const char* argument() noexcept {
    if (value<unsigned char>() == 0) return nullptr;
    const char* s = reinterpret_cast<const char*>(m_p);
    m_p += std::strlen(s) + 1;
    return s;
  }

 private:
  const unsigned char* m_p;
};

// Takes the arguments of one format from `args` into the record.
bool captureArguments(Writer& w, const char* format, va_list args) noexcept {
  // Literal text is skipped, as the format itself is already stored. For "%d %s" the record gets a
  // long long, a marker byte and the zero-ended string.
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    Directive s;
    const char* after = parseDirective(p, s);
    if (after == nullptr) return false;
    p = after;
    if (s.conversion == '%') continue;
    // Width, then precision, then the value: the order in which printf takes them.
    if (s.starWidth && !w.value<int>(va_arg(args, int))) return false;
    if (s.starPrecision && !w.value<int>(va_arg(args, int))) return false;
    bool ok = true;
    if (isSigned(s.conversion)) {
      // Signed integers of every length are stored as long long, so the reader needs one size.
      // Types below int arrive promoted to int, hence the default case.
      long long v = 0;
      switch (s.length) {
        case Length::L: v = va_arg(args, long); break;
        case Length::LL: v = va_arg(args, long long); break;
        case Length::J: v = va_arg(args, intmax_t); break;
        case Length::Z: v = static_cast<long long>(va_arg(args, ssize_t)); break;
        case Length::T: v = va_arg(args, ptrdiff_t); break;
        // Refusing sends the whole call to the vsnprintf path in capture.
        case Length::LD: return false;
        default: v = va_arg(args, int); break;
      }
      ok = w.value(v);
    } else if (isUnsigned(s.conversion)) {
      unsigned long long v = 0;
      switch (s.length) {
        case Length::L: v = va_arg(args, unsigned long); break;
        case Length::LL: v = va_arg(args, unsigned long long); break;
        case Length::J: v = va_arg(args, uintmax_t); break;
        case Length::Z: v = va_arg(args, size_t); break;
        case Length::T: v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t)); break;
        case Length::LD: return false;
        default: v = va_arg(args, unsigned int); break;
      }
      ok = w.value(v);
    } else if (isFloating(s.conversion)) {
      if (s.length == Length::LD) {
        ok = w.value(va_arg(args, long double));
      } else if (s.length == Length::NONE || s.length == Length::L) {
        ok = w.value(va_arg(args, double));
      } else {
        return false;
      }
    } else if (s.conversion == 'c') {
      ok = w.value(va_arg(args, int));
    } else if (s.conversion == 's') {
      ok = w.argument(va_arg(args, const char*));
    } else if (s.conversion == 'p') {
      ok = w.value(va_arg(args, void*));
    }
    if (!ok) return false;
  }
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Passes width and precision just where the directive has a star; an extra argument would be taken
// for the value. T must be the exact type the directive's length asks for.
template <typename T>
int emit(char* out, std::size_t room, const char* directive, const Directive& s, int width, int precision, T v) noexcept {
  if (s.starWidth && s.starPrecision) return std::snprintf(out, room, directive, width, precision, v);
  if (s.starWidth) return std::snprintf(out, room, directive, width, v);
  if (s.starPrecision) return std::snprintf(out, room, directive, precision, v);
  return std::snprintf(out, room, directive, v);
}
#pragma GCC diagnostic pop

}  // namespace

// Fills the record in one of two layouts: names, format and raw arguments, or names and finished
// text. The second is used where the format is too long, has a directive parseDirective refuses,
// or the arguments do not fit.
bool DeferredTrace::capture(Record& r, uint32_t code, const LogParametersExtended& parameters,
                            va_list args) noexcept {
  r.code = code;
  r.line = parameters.line;
  Writer w(r);
  if (!w.text(parameters.entity, ENTITY_MAX_CHARS, r.entity) || !w.text(parameters.origin, NAME_MAX_CHARS, r.origin) ||
      !w.text(parameters.fileName, NAME_MAX_CHARS, r.file) ||
      !w.text(parameters.functionName, NAME_MAX_CHARS, r.function)) {
    return false;
  }
  // End of the names. The fallback starts again here and overwrites whatever part of the format
  // and arguments was stored.
  const std::size_t names = w.used();
  r.formatted = false;
  bool captured = w.text(parameters.format != nullptr ? parameters.format : "", TEXT_MAX, r.format);
  // text() cuts silently, and a cut format could lose directives along with their arguments.
  if (captured && parameters.format != nullptr && std::strlen(parameters.format) > TEXT_MAX) captured = false;
  r.args = static_cast<uint16_t>(w.used());
  if (captured && parameters.format != nullptr) {
    va_list copy;
    // Walking a va_list uses it up; working on a copy keeps args whole for the fallback below.
    va_copy(copy, args);
    captured = captureArguments(w, parameters.format, copy);
    va_end(copy);
  }
  if (!captured) {
    // Formatted here: the text is what the journal writer would make of it.
    if (DATA_SIZE - names < TEXT_SIZE) return false;
    char* text = reinterpret_cast<char*>(r.data + names);
    text[0] = '\0';
    if (parameters.format != nullptr) {
      va_list copy;
      va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      if (std::vsnprintf(text, TEXT_SIZE, parameters.format, copy) < 0) text[0] = '\0';
#pragma GCC diagnostic pop
      va_end(copy);
    }
    r.format = static_cast<uint16_t>(names);
    r.args = static_cast<uint16_t>(names + TEXT_SIZE);
    r.formatted = true;
    r.used = static_cast<uint16_t>(names + TEXT_SIZE);
    return true;
  }
  r.used = static_cast<uint16_t>(w.used());
  return true;
}

// Replays the stored arguments through the stored format, one directive at a time. `out` must hold
// TEXT_SIZE bytes; longer output is cut.
void DeferredTrace::format(const Record& r, char* out) noexcept {
  out[0] = '\0';
  if (r.format == NO_TEXT) return;
  const char* f = reinterpret_cast<const char*>(r.data + r.format);
  if (r.formatted) {
    std::strncpy(out, f, TEXT_MAX);
    out[TEXT_MAX] = '\0';
    return;
  }
  Reader in(r.data + r.args);
  std::size_t pos = 0;
  char directive[DIRECTIVE_MAX + 1];
  for (const char* p = f; *p != '\0' && pos < TEXT_MAX;) {
    if (*p != '%') {
      out[pos++] = *p++;
      continue;
    }
    Directive s;
    const char* after = parseDirective(p, s);
    if (after == nullptr) break;  // not captured that way; cannot happen
    p = after;
    std::memcpy(directive, s.begin, s.size);
    directive[s.size] = '\0';
    const std::size_t room = TEXT_SIZE - pos;
    int n = 0;
    if (s.conversion == '%') {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
      n = std::snprintf(out + pos, room, directive);
#pragma GCC diagnostic pop
    } else {
      // Read in separate statements, in the order captureArguments wrote them, before the value
      // itself.
      const int width = s.starWidth ? in.value<int>() : 0;
      const int precision = s.starPrecision ? in.value<int>() : 0;
      if (isSigned(s.conversion)) {
        // The stored long long is cast back below, since snprintf must receive the type the
        // directive names.
        const long long v = in.value<long long>();
        switch (s.length) {
          case Length::L: n = emit(out + pos, room, directive, s, width, precision, static_cast<long>(v)); break;
          case Length::LL: n = emit(out + pos, room, directive, s, width, precision, v); break;
          case Length::J: n = emit(out + pos, room, directive, s, width, precision, static_cast<intmax_t>(v)); break;
          case Length::Z: n = emit(out + pos, room, directive, s, width, precision, static_cast<ssize_t>(v)); break;
          case Length::T: n = emit(out + pos, room, directive, s, width, precision, static_cast<ptrdiff_t>(v)); break;
          default: n = emit(out + pos, room, directive, s, width, precision, static_cast<int>(v)); break;
        }
      } else if (isUnsigned(s.conversion)) {
        const unsigned long long v = in.value<unsigned long long>();
        switch (s.length) {
          case Length::L: n = emit(out + pos, room, directive, s, width, precision, static_cast<unsigned long>(v)); break;
          case Length::LL: n = emit(out + pos, room, directive, s, width, precision, v); break;
          case Length::J: n = emit(out + pos, room, directive, s, width, precision, static_cast<uintmax_t>(v)); break;
          case Length::Z: n = emit(out + pos, room, directive, s, width, precision, static_cast<size_t>(v)); break;
          case Length::T: n = emit(out + pos, room, directive, s, width, precision, static_cast<ptrdiff_t>(v)); break;
          default: n = emit(out + pos, room, directive, s, width, precision, static_cast<unsigned int>(v)); break;
        }
      } else if (isFloating(s.conversion)) {
        if (s.length == Length::LD) {
          n = emit(out + pos, room, directive, s, width, precision, in.value<long double>());
        } else {
          n = emit(out + pos, room, directive, s, width, precision, in.value<double>());
        }
      } else if (s.conversion == 'c') {
        n = emit(out + pos, room, directive, s, width, precision, in.value<int>());
      } else if (s.conversion == 's') {
        n = emit(out + pos, room, directive, s, width, precision, in.argument());
      } else if (s.conversion == 'p') {
        n = emit(out + pos, room, directive, s, width, precision, in.value<void*>());
      }
    }
    if (n < 0) {
      // As a failed vsnprintf of the whole: no text.
      out[0] = '\0';
      return;
    }
    // snprintf returns the length it wanted, not what it wrote. With room 10 and n 25, pos moves
    // by 9 and lands on TEXT_MAX, which ends the loop.
    pos += std::min<std::size_t>(static_cast<std::size_t>(n), room - 1);
  }
  out[pos] = '\0';
}

DeferredTrace::DeferredTrace(Deliver deliver, void* context, uint32_t reportCode, const char* reportOrigin,
                             std::size_t capacity, std::chrono::milliseconds interval)
    : m_deliver(deliver),
      m_context(context),
      m_reportCode(reportCode),
      m_reportOrigin(reportOrigin),
      m_mask([capacity] {
        // Rounds the capacity up to a power of two, from 2 to 1048576, so that `pos & m_mask`
        // picks the cell: 1000 gives 1024 cells and mask 1023.
        std::size_t n = 2;
        while (n < capacity && n < (std::size_t{1} << 20)) n <<= 1;
        return n - 1;
      }()),
      m_interval(interval.count() > 0 ? interval : DEFAULT_INTERVAL) {}

DeferredTrace::~DeferredTrace() { stop(); }

bool DeferredTrace::start() {
  std::lock_guard<std::mutex> guard(m_stateMutex);
  if (m_running.load()) return true;
  if (m_thread.joinable()) return false;  // a stop is under way
  // The cells are built once and kept over a stop, so a restart goes on with the old positions and
  // sequence numbers.
  if (!m_cells) {
    m_cells.reset(new (std::nothrow) Cell[m_mask + 1]);
    if (!m_cells) return false;
    for (std::size_t i = 0; i <= m_mask; ++i) {
      // Touched now, so that no first write in a cycle faults a page in.
      std::memset(&m_cells[i].record, 0, sizeof(Record));
      // Sequence equal to position means free: cell i first serves position i.
      m_cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    m_enqueue.store(0);
    m_dequeue = 0;
  }
  m_stopRequested = false;
  try {
    // run first takes m_stateMutex, which is held here, so the thread does nothing until start
    // returns.
    m_thread = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  pthread_setname_np(m_thread.native_handle(), "trace_drain");
  // A thread inherits its creator's policy: this one stays out of the
  // real-time priorities whoever starts it.
  sched_param normal{};
  normal.sched_priority = 0;
  (void)pthread_setschedparam(m_thread.native_handle(), SCHED_OTHER, &normal);
  // Pairs with the acquire load in push: a producer that sees true also sees the finished cells.
  m_running.store(true, std::memory_order_release);
  return true;
}

// Refuses new records, ends the thread and then delivers what is left on the caller's own thread.
// Calling it again, or without a start, does no harm to the queue.
void DeferredTrace::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_running.store(false, std::memory_order_release);
    m_stopRequested = true;
    // Taken out under the lock but joined outside it, as run needs the same mutex to wake and see
    // the stop request.
    thread.swap(m_thread);
  }
  m_wake.notify_all();
  if (thread.joinable()) thread.join();
  if (!m_cells) return;
  std::lock_guard<std::mutex> lock(m_drainMutex);
  drainLocked();
  const uint64_t d = m_dropped.load();
  // No later pass may come, so open drops are reported now instead of after a quiet pass.
  if (d != m_dropsSaid) {
    reportDrops(d - m_dropsSaid);
    m_dropsSaid = d;
    m_dropsSeen = d;
  }
}

// Takes no lock and does not wait for the consumer. False means the record was not queued, because
// the queue is not running or is full.
bool DeferredTrace::push(uint32_t code, const LogParametersExtended& parameters, va_list args) noexcept {
  if (!m_running.load(std::memory_order_acquire)) return false;
  Cell* cell = nullptr;
  std::size_t pos = m_enqueue.load(std::memory_order_relaxed);
  for (;;) {
    cell = &m_cells[pos & m_mask];
    const std::size_t seq = cell->sequence.load(std::memory_order_acquire);
    // With 4 cells, position 5 uses cell 1. Sequence 5 means free; 2 means the record of position
    // 1 still waits there, so the ring is full; 6 means another producer already filled position 5
    // and pos is stale.
    const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
    if (diff == 0) {
      // Claims the position. On failure the exchange loads the current value into pos and the loop
      // tries again; the cell's sequence, not this counter, orders access to the record.
      if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      m_dropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      pos = m_enqueue.load(std::memory_order_relaxed);
    }
  }
  if (!capture(cell->record, code, parameters, args)) {
    // Cannot happen with the record's room; an empty text rather than none.
    cell->record.formatted = true;
    cell->record.format = NO_TEXT;
  }
  // Publishes the record: drainLocked waits for exactly pos + 1. A claimed cell must reach this
  // line even when capture failed, or the consumer would stop at it for good.
  cell->sequence.store(pos + 1, std::memory_order_release);
  return true;
}

std::size_t DeferredTrace::drain() {
  if (!m_cells) return 0;
  std::lock_guard<std::mutex> lock(m_drainMutex);
  const std::size_t n = drainLocked();
  // A run of drops is said once it ended: a pass that saw no new ones.
  const uint64_t d = m_dropped.load();
  // If 5 drops are new in this pass, they are just noted in m_dropsSeen. If the next pass still
  // finds 5, they are reported; if it finds 8, the report waits again.
  if (d != m_dropsSaid) {
    if (d == m_dropsSeen) {
      reportDrops(d - m_dropsSaid);
      m_dropsSaid = d;
    }
    m_dropsSeen = d;
  }
  return n;
}

// The caller holds m_drainMutex, which protects the plain m_dequeue. Records leave in the order of
// their positions, and the pass ends at the first unpublished cell even if later ones are ready.
std::size_t DeferredTrace::drainLocked() {
  std::size_t n = 0;
  for (;;) {
    Cell& cell = m_cells[m_dequeue & m_mask];
    const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    if (seq != m_dequeue + 1) break;
    deliver(cell.record);
    // Frees the cell for the position one lap on: with 4 cells, position 1 leaves 5. It must
    // follow deliver, which reads the record in place.
    cell.sequence.store(m_dequeue + m_mask + 1, std::memory_order_release);
    ++m_dequeue;
    ++n;
  }
  return n;
}

void DeferredTrace::deliver(const Record& r) {
  auto text = [&r](uint16_t offset) {
    return offset == NO_TEXT ? nullptr : reinterpret_cast<const char*>(r.data + offset);
  };
  char out[TEXT_SIZE];
  format(r, out);
  // The name pointers lead into the record and hold just until the callback returns and the cell
  // is freed. The text is already formatted, so "%s" stands as its format and percent signs in it
  // stay plain characters.
  const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, text(r.entity), text(r.origin),
                                         text(r.file), text(r.function), r.line, "%s");
  m_deliver(m_context, r.code, parameters, out);
}

// Both callers hold m_drainMutex. `count` is the number of drops since the last report, not the
// total; the report goes straight to the callback and so needs no free cell.
void DeferredTrace::reportDrops(uint64_t count) {
  char out[TEXT_SIZE];
  std::snprintf(out, sizeof out,
                "%llu trace records of a real-time thread were dropped: the trace queue of %zu records was full.",
                static_cast<unsigned long long>(count), capacity());
  const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, nullptr, m_reportOrigin,
                                         "deferred_trace.cpp", "reportDrops", __LINE__, "%s");
  m_deliver(m_context, m_reportCode, parameters, out);
}

void DeferredTrace::run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_stateMutex);
      // Returns true on a stop request, even one made before the wait began, and false at the end
      // of the interval. The records left at a stop are drained by stop itself.
      if (m_wake.wait_for(lock, m_interval, [this] { return m_stopRequested; })) return;
    }
    // Runs with m_stateMutex released, so a slow delivery does not block start or the first part
    // of stop.
    drain();
  }
}

}  // namespace common::log::trace
