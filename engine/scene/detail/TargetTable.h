// A table of per-target records keyed by the target's identity, iterated in
// insertion order. The scheduler and the action manager walk it while their
// callbacks add and remove records, so iteration follows intrusive links: a
// record may be removed once its successor has been read, and removing any
// other record never disturbs a walk. Lookups and links allocate only when a
// record is added.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/foundation/Object.h"

namespace cb::detail {

template <class E>
struct TableLink {
  E* tablePrev = nullptr;
  E* tableNext = nullptr;
};

template <class E>
class TargetTable {
 public:
  E* find(const Object* target) const {
    auto it = map_.find(target);
    return it == map_.end() ? nullptr : it->second.get();
  }

  // Appends a record for a target that has none.
  E* insert(const Object* target, std::unique_ptr<E> record) {
    E* e = record.get();
    map_.emplace(target, std::move(record));
    e->tablePrev = tail_;
    e->tableNext = nullptr;
    if (tail_) tail_->tableNext = e;
    else head_ = e;
    tail_ = e;
    return e;
  }

  // Takes the record out of the table and hands it to the caller, who destroys
  // it once the table is consistent again (its destructor may call back in).
  std::unique_ptr<E> extract(const Object* target) {
    auto node = map_.extract(target);
    if (node.empty()) return nullptr;
    E* e = node.mapped().get();
    if (e->tablePrev) e->tablePrev->tableNext = e->tableNext;
    else head_ = e->tableNext;
    if (e->tableNext) e->tableNext->tablePrev = e->tablePrev;
    else tail_ = e->tablePrev;
    e->tablePrev = e->tableNext = nullptr;
    return std::move(node.mapped());
  }

  E* first() const { return head_; }
  bool empty() const { return head_ == nullptr; }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<const Object*, std::unique_ptr<E>> map_;
  E* head_ = nullptr;
  E* tail_ = nullptr;
};

}  // namespace cb::detail
