// A table of per-target records keyed by the target's identity, iterated in
// insertion order. The scheduler and the action manager walk it while their
// callbacks add and remove records, so iteration follows intrusive links: a
// record may be removed once its successor has been read, and removing any
// other record never disturbs a walk. Lookups and links allocate only when a
// record is added and no emptied record is kept for reuse.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb::detail {

template <class E>
struct TableLink {
  E* tablePrev = nullptr;
  E* tableNext = nullptr;
};

template <class E>
class TargetTable {
  using Map = std::unordered_map<const Object*, std::unique_ptr<E>>;

 public:
  // A record out of the table together with its map node.
  using Spare = typename Map::node_type;
  // Spares kept at most; more are destroyed.
  static constexpr size_t kMaxSpares = 512;

  E* find(const Object* target) const {
    auto it = map_.find(target);
    return it == map_.end() ? nullptr : it->second.get();
  }

  // Appends a record for a target that has none.
  E* insert(const Object* target, std::unique_ptr<E> record) {
    E* e = record.get();
    map_.emplace(target, std::move(record));
    link(e);
    return e;
  }

  // Appends a kept spare for a target that has none, allocating nothing; null
  // when no spare is kept.
  E* insertSpare(const Object* target) {
    if (spares_.empty()) return nullptr;
    Spare spare = std::move(spares_.back());
    spares_.pop_back();
    spare.key() = target;
    E* e = spare.mapped().get();
    map_.insert(std::move(spare));
    link(e);
    return e;
  }

  // Takes the record out of the table and hands it to the caller, who destroys
  // it once the table is consistent again (its destructor may call back in).
  std::unique_ptr<E> extract(const Object* target) {
    Spare node = extractSpare(target);
    return node.empty() ? nullptr : std::move(node.mapped());
  }

  // As extract, keeping the map node with the record: the caller empties the
  // record (which may call back in) and hands it to keep().
  Spare extractSpare(const Object* target) {
    Spare node = map_.extract(target);
    if (!node.empty()) unlink(node.mapped().get());
    return node;
  }

  // Keeps an emptied record for insertSpare, so that a target whose work stops
  // and starts again costs no allocation.
  void keep(Spare spare) {
    if (spare.empty() || spares_.size() == kMaxSpares) return;
    // All the room at once: keeping must not allocate later on.
    if (spares_.capacity() == 0) spares_.reserve(kMaxSpares);
    spares_.push_back(std::move(spare));
  }

  E* first() const { return head_; }
  bool empty() const { return head_ == nullptr; }
  size_t size() const { return map_.size(); }
  size_t spareCount() const { return spares_.size(); }

 private:
  void link(E* e) {
    e->tablePrev = tail_;
    e->tableNext = nullptr;
    if (tail_) tail_->tableNext = e;
    else head_ = e;
    tail_ = e;
  }

  void unlink(E* e) {
    if (e->tablePrev) e->tablePrev->tableNext = e->tableNext;
    else head_ = e->tableNext;
    if (e->tableNext) e->tableNext->tablePrev = e->tablePrev;
    else tail_ = e->tablePrev;
    e->tablePrev = e->tableNext = nullptr;
  }

  Map map_;
  E* head_ = nullptr;
  E* tail_ = nullptr;
  std::vector<Spare> spares_;
};

}  // namespace cb::detail
