// Mistakes the object model refuses at compile time. Compiled only by the
// tests in this folder's CMakeLists.txt: as written it must compile; with
// CB_MISTAKE=n it must fail with the message the test expects.
#include "platform/foundation/Object.h"

struct Base : cb::Object {
  CB_OBJECT(Base)
};

#if CB_MISTAKE == 1 || CB_MISTAKE == 2
// The identity is forgotten.
struct Sub : Base {};
#else
struct Sub : Base {
  CB_OBJECT(Sub)
};
#endif

int main() {
#if CB_MISTAKE == 1
  cb::createAutoreleased<Sub>();
#elif CB_MISTAKE == 2
  cb::ClassRegistry::add<Sub>();
#elif CB_MISTAKE == 3
  cb::Ref<Sub> leaked = new Sub();
#elif CB_MISTAKE == 4
  cb::Ref<Sub> sub = cb::adopt(new Sub());
  sub->copy();
#elif CB_MISTAKE == 5
  cb::ClassRegistry::add<Sub>();
  cb::ClassRegistry::find("Sub")();
#else
  cb::AutoreleasePool pool;
  cb::createAutoreleased<Sub>();
  cb::ClassRegistry::add<Sub>();
  cb::Ref<Sub> sub = cb::adopt(new Sub());
  cb::Ref<Sub> other(sub.get());
  cb::Ref<cb::Object> made = cb::adopt(cb::ClassRegistry::find("Sub")());
  cb::Ref<cb::Object> copied = cb::adopt(sub->copy());
#endif
  return 0;
}
