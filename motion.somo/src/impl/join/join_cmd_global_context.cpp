/*
 * Brings together the join jobs of a group and records who has been linked, who has joined and who
 * has aborted. Preparation enters through create, which clears out aborted contexts, picks or
 * makes one, links the job and keeps the context listed while entries are open. The cycle then
 * uses the returned index to join, and the join that fills the count fixes the tick the finish is
 * measured from. In an entry, 0 as command id means not linked, and 0 as join order means not
 * joined.
 */
#include "join/join_cmd_global_context.h"

#include <algorithm>

#include "join/cmd_join.h"
#include "motion/core/obj.h"

namespace motion::somo::job {

// Recursive because create holds it while calling list functions that lock it again, and because
// dropping a shared pointer under it can run a destructor that locks it too.
std::recursive_mutex JoinCmdGlobalContext::g_mtx;
JoinCmdGlobalContext* JoinCmdGlobalContext::g_head = nullptr;
std::atomic<std::uint32_t> JoinCmdGlobalContext::g_idCounter{1};

// The entries are created at their final size. They hold atomics, which cannot be moved, so the
// list must not grow; that also keeps an index valid for the life of the context.
JoinCmdGlobalContext::JoinCmdGlobalContext(const std::vector<const core::IObj*>& objs)
    : m_groupMap(objs), m_seq(g_idCounter.fetch_add(1, std::memory_order_relaxed)) {}

JoinCmdGlobalContext::~JoinCmdGlobalContext() { removeFromLinkedList(); }

// Returns null with index -1 when the job lacks parameters or an object. Otherwise the job shares
// ownership of the result, and index names its entry.
std::shared_ptr<JoinCmdGlobalContext> JoinCmdGlobalContext::create(const JobObjJoin& job, std::int32_t& index) {
  index = -1;
  if (!isValidJobObject(job)) return nullptr;
  const std::vector<const core::IObj*>& group = job.getJobPars()->get().group;
  const core::IObj* own = job.getMotionObj();
  // Held from the search to the insertion. Otherwise two members preparing at once could both find
  // nothing and each make a context, and neither would ever fill.
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  removeAbortedContexts();
  std::shared_ptr<JoinCmdGlobalContext> r = findMostRecent(group);
  auto linkedIn = [own](const JoinCmdGlobalContext& c) {
    for (const ObjJoinInfo& e : c.m_groupMap.entries()) {
      if (e.obj == own) return e.cmdId.load(std::memory_order_acquire) != 0;
    }
    return false;
  };
  bool isNew = false;
  // The cycle sets the abort flag without taking the lock, so a context can turn aborted after the
  // sweep above.
  if (r != nullptr && r->aborted()) {
    r->removeFromLinkedList();
    r.reset();
  } else if (r != nullptr && linkedIn(*r)) {
    // A member fills the oldest open context first, so being linked in the newest one means it is
    // in the older ones as well. This join starts a new context.
    r.reset();
  } else if (r != nullptr) {
    // The oldest context of this group that still misses this member: the
    // n-th join of each member meets the n-th context of the group.
    for (std::shared_ptr<JoinCmdGlobalContext> p = r->findPreviousWithSameGroup(); p != nullptr;
         p = p->findPreviousWithSameGroup()) {
      // Overwriting r on each hit leaves the oldest one. If X prepared two joins, c1 and c2, the
      // list is c2, c1: the first join of Y moves on from c2 to c1, and its second finds just c2.
      if (!linkedIn(*p)) r = p;
    }
  }
  if (r == nullptr) {
    r = std::make_shared<JoinCmdGlobalContext>(group);
    isNew = true;
  }
  index = r->linkJobObject(job);
  if (r->isAllObjLinked()) {
    // A full context needs no more finding. It lives on through the shared pointers of its member
    // jobs.
    r->removeFromLinkedList();
  } else if (isNew) {
    appendToLinkedList(r);
  }
  return r;
}

// Detaches the contexts without destroying them. Clearing m_linked makes their later destructors
// leave the new list alone. Numbering restarts, so a surviving context can share its number with a
// new one.
void JoinCmdGlobalContext::reset() {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  for (JoinCmdGlobalContext* c = g_head; c != nullptr;) {
    JoinCmdGlobalContext* next = c->m_next;
    c->m_next = nullptr;
    c->m_linked = false;
    c = next;
  }
  g_head = nullptr;
  g_idCounter.store(1, std::memory_order_relaxed);
}

std::int32_t JoinCmdGlobalContext::linkJobObject(const JobObjJoin& job) {
  const core::IObj* own = job.getMotionObj();
  std::vector<ObjJoinInfo>& entries = m_groupMap.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].obj == own) {
      entries[i].cmdId.store(job.getCmdId(), std::memory_order_release);
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

bool JoinCmdGlobalContext::isAllObjLinked() const {
  return std::all_of(m_groupMap.entries().begin(), m_groupMap.entries().end(),
                     [](const ObjJoinInfo& e) { return e.cmdId.load(std::memory_order_acquire) != 0; });
}

// Counts the member and gives it its place: with three members the orders are 1, 2 and 3, and the
// one that gets 3 stores the tick.
void JoinCmdGlobalContext::join(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= memberCount()) return;
  ObjJoinInfo& e = m_groupMap.entries()[static_cast<std::size_t>(index)];
  std::uint32_t none = 0;
  // Claims the entry first, so a member counts once however often it asks.
  if (!e.joinOrder.compare_exchange_strong(none, UINT32_MAX, std::memory_order_acq_rel)) return;
  // fetch_add returns the old count, hence the + 1. Each order is handed out once, so a single
  // member passes the test below and writes the tick.
  const std::uint32_t order = m_joinedCount.fetch_add(1, std::memory_order_acq_rel) + 1;
  e.joinOrder.store(order, std::memory_order_release);
  if (order == memberCount()) {
    m_lastJoinTick.store(e.obj != nullptr ? e.obj->getExecTick() : 0, std::memory_order_release);
  }
}

bool JoinCmdGlobalContext::isJoined(std::int32_t index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index; joinOrderOf handles
  // the upper bound.
  return index >= 0 && joinOrderOf(static_cast<std::size_t>(index)) != 0;
}

void JoinCmdGlobalContext::markAborted(std::int32_t index) {
  // Set even for an index outside the group, because one abort spoils the join for everybody.
  // Nothing clears it again.
  m_aborted.store(true, std::memory_order_release);
  if (index >= 0 && static_cast<std::size_t>(index) < memberCount()) {
    m_groupMap.entries()[static_cast<std::size_t>(index)].aborted.store(true, std::memory_order_release);
  }
}

bool JoinCmdGlobalContext::isAborted(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < memberCount() &&
         m_groupMap.entries()[static_cast<std::size_t>(index)].aborted.load(std::memory_order_acquire);
}

// Asks each object for the state of its linked command, so an abort is found even if no job has
// marked it. The first hit is enough, and entries with id 0 have no command to ask about.
void JoinCmdGlobalContext::determineAbortedFromCmdStates() {
  if (aborted()) return;
  const std::vector<ObjJoinInfo>& entries = m_groupMap.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t id = entries[i].cmdId.load(std::memory_order_acquire);
    const core::IObj* obj = entries[i].obj;
    if (id == 0 || obj == nullptr) continue;
    if (obj->getCmdState(id) == core::cmd::CmdState::ABORTED) {
      markAborted(static_cast<std::int32_t>(i));
      return;
    }
  }
}

// Compares without regard to order. Equal size plus containment proves equality only if objs has
// no duplicates: {X, X} would match {X, Y}. CmdJoin::onSetCmdValues refuses repeated members.
bool JoinCmdGlobalContext::isSameGroup(const std::vector<const core::IObj*>& objs) const {
  const std::vector<ObjJoinInfo>& entries = m_groupMap.entries();
  if (objs.size() != entries.size()) return false;
  return std::all_of(objs.begin(), objs.end(), [&entries](const core::IObj* o) {
    return std::any_of(entries.begin(), entries.end(), [o](const ObjJoinInfo& e) { return e.obj == o; });
  });
}

bool JoinCmdGlobalContext::isSameGroup(const JoinCmdGlobalContext& other) const {
  std::vector<const core::IObj*> objs;
  objs.reserve(other.memberCount());
  for (const ObjJoinInfo& e : other.m_groupMap.entries()) objs.push_back(e.obj);
  return isSameGroup(objs);
}

std::shared_ptr<JoinCmdGlobalContext> JoinCmdGlobalContext::findMostRecent(const std::vector<const core::IObj*>& objs) {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  for (JoinCmdGlobalContext* c = g_head; c != nullptr; c = c->m_next) {
    // A context whose last holder is going is skipped; its destructor
    // waits for the lock to unlink it.
    std::shared_ptr<JoinCmdGlobalContext> alive = c->weak_from_this().lock();
    if (alive != nullptr && alive->isSameGroup(objs)) return alive;
  }
  return nullptr;
}

// "Previous" means older, which is further along m_next since new contexts go in at the head. A
// context off the list has no neighbours and gives null.
std::shared_ptr<JoinCmdGlobalContext> JoinCmdGlobalContext::findPreviousWithSameGroup() const {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  if (!m_linked) return nullptr;
  for (JoinCmdGlobalContext* c = m_next; c != nullptr; c = c->m_next) {
    std::shared_ptr<JoinCmdGlobalContext> alive = c->weak_from_this().lock();
    if (alive != nullptr && alive->isSameGroup(*this)) return alive;
  }
  return nullptr;
}

void JoinCmdGlobalContext::appendToLinkedList(const std::shared_ptr<JoinCmdGlobalContext>& ctx) {
  if (ctx == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  if (ctx->m_linked) return;
  ctx->m_next = g_head;
  ctx->m_linked = true;
  g_head = ctx.get();
}

void JoinCmdGlobalContext::removeFromLinkedList() {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  if (!m_linked) return;
  if (g_head == this) {
    g_head = m_next;
  } else {
    // The list is singly linked, so the predecessor has to be searched for from the head.
    for (JoinCmdGlobalContext* c = g_head; c != nullptr; c = c->m_next) {
      if (c->m_next == this) {
        c->m_next = m_next;
        break;
      }
    }
  }
  m_next = nullptr;
  m_linked = false;
}

void JoinCmdGlobalContext::removeAbortedContexts() {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  for (JoinCmdGlobalContext* c = g_head; c != nullptr;) {
    // Read before anything else, because unlinking clears m_next and alive may turn out to be the
    // last owner.
    JoinCmdGlobalContext* next = c->m_next;
    std::shared_ptr<JoinCmdGlobalContext> alive = c->weak_from_this().lock();
    if (alive != nullptr) {
      alive->determineAbortedFromCmdStates();
      if (alive->aborted()) alive->removeFromLinkedList();
    }
    c = next;
  }
}

// Covers the two pointers that create relies on right after this check.
bool JoinCmdGlobalContext::isValidJobObject(const JobObjJoin& job) {
  return job.getJobPars() != nullptr && job.getMotionObj() != nullptr;
}

bool JoinCmdGlobalContext::inList() const {
  std::lock_guard<std::recursive_mutex> lock(g_mtx);
  return m_linked;
}

}  // namespace motion::somo::job
