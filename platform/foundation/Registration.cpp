/*
 * Registers the foundation value and collection classes with ClassRegistry once per process,
 * however often and from however many threads this is called.
 */
#include <mutex>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"

namespace cb {

void registerFoundationClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    ClassRegistry::add<String>();
    ClassRegistry::add<Number>();
    ClassRegistry::add<Data>();
    ClassRegistry::add<Date>();
    ClassRegistry::add<Array>();
    ClassRegistry::add<Dictionary>();
    ClassRegistry::add<Set>();
  });
}

}  // namespace cb
