#include "tests/fuzz/SessionFuzzEntry.h"

#include <cstdlib>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallySession.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"

namespace cb::fuzz {

int sessionFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  tallyRegisterArchivableClasses();
  Object* root = KeyedUnarchiver::unarchiveObjectWithBytes(data, size);
  if (auto* session = dynamic_cast<TallySession*>(root)) {
    // A former session becomes a record for the upload, as at the next launch.
    if (auto record = session->data(); record && record->empty()) std::abort();
    (void)session->sessionLength();
  } else if (auto* saved = dynamic_cast<Array*>(root)) {
    // The saved-session list: records are sent as they are, whatever they hold.
    for (size_t i = 0; i < saved->count(); ++i) (void)dynamic_cast<Data*>(saved->objectAtIndex(i));
  }
  return 0;
}

}  // namespace cb::fuzz
