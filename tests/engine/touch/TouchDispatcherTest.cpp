/*
 * Tests CCTouchDispatcher. Probe implements both the targeted and the standard delegate interface
 * and writes every call it receives into the shared Scene log. send() builds a set of named
 * fingers, pushes one phase through the dispatcher's touches entry points and returns everything
 * that was called, as one string. Fingers are cached by name, so later phases carry the same
 * CCTouch objects that earlier phases claimed. The tests cover call order across the two lists,
 * claiming and swallowing, selector masks, dispatchEvents and priority changes. They also cover
 * changes made from inside callbacks and how long delegates stay alive while being called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/touch/CCTouchDispatcher.h"

namespace cb {
namespace {

// Every callback appends "name.phase(touches)" to one shared log: targeted
// calls show the touch in (), standard calls the set in {}.
struct Scene {
  std::vector<std::string> log;
  // Maps each touch's address to its finger name, so the log names touches instead of printing
  // pointers.
  std::map<const Object*, std::string> touchNames;

  std::string nameOf(const Object* touch) const {
    auto it = touchNames.find(touch);
    // Unknown touches show as ?, which would expose a touch that send did not create.
    return it == touchNames.end() ? "?" : it->second;
  }
  // Joins the entries with single spaces and empties the log, so each send returns only its own
  // calls, or an empty string when nothing was called.
  std::string take() {
    std::string s;
    for (const std::string& entry : log) s += (s.empty() ? "" : " ") + entry;
    log.clear();
    return s;
  }
};

class Probe : public Object, public CCTargetedTouchDelegate, public CCStandardTouchDelegate {
  CB_OBJECT(Probe)
 public:
  Scene* scene = nullptr;
  std::string name;
  // ccTouchBegan returns this, and the result decides whether the targeted handler claims the
  // touch; by default every touch is claimed.
  std::function<bool(CCTouch*)> claims = [](CCTouch*) { return true; };
  // Both masks start with every bit set; tests narrow them to make the dispatcher skip phases.
  int targetedSelectors = kCCTouchSelectorAllBits;
  int standardSelectors = kCCTouchSelectorAllBits;
  std::function<void()> onCall;  // runs inside every callback, after logging
  // Set by the destructor, so a test can see the moment the last reference went away.
  bool* destroyed = nullptr;

  bool ccTouchBegan(CCTouch* t, CCTouchEvent*) override {
    called("began", t);
    return claims(t);
  }
  void ccTouchMoved(CCTouch* t, CCTouchEvent*) override { called("moved", t); }
  void ccTouchEnded(CCTouch* t, CCTouchEvent*) override { called("ended", t); }
  void ccTouchCancelled(CCTouch* t, CCTouchEvent*) override { called("cancelled", t); }
  int implementedTargetedTouchSelectors() const override { return targetedSelectors; }

  void ccTouchesBegan(Set* s, CCTouchEvent*) override { calledWithSet("began", s); }
  void ccTouchesMoved(Set* s, CCTouchEvent*) override { calledWithSet("moved", s); }
  void ccTouchesEnded(Set* s, CCTouchEvent*) override { calledWithSet("ended", s); }
  void ccTouchesCancelled(Set* s, CCTouchEvent*) override { calledWithSet("cancelled", s); }
  int implementedStandardTouchSelectors() const override { return standardSelectors; }

  Set* lastSet = nullptr;  // identity only, never dereferenced

 protected:
  // Protected so the object can only go away through its reference count.
  ~Probe() override {
    if (destroyed) *destroyed = true;
  }

 private:
  void called(const char* phase, CCTouch* t) {
    scene->log.push_back(name + "." + phase + "(" + scene->nameOf(t) + ")");
    if (onCall) onCall();
  }
  // The names are sorted so that the set's iteration order cannot change the log; lastSet keeps
  // the set's address for identity checks.
  void calledWithSet(const char* phase, Set* s) {
    lastSet = s;
    std::vector<std::string> names;
    for (const Ref<Object>& t : *s) names.push_back(scene->nameOf(t.get()));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    scene->log.push_back(name + "." + phase + "{" + joined + "}");
    if (onCall) onCall();
  }
};

enum Phase { Began, Moved, Ended, Cancelled };

class TouchDispatchTest : public testing::Test {
 public:
  void SetUp() override {
    dispatcher = adopt(new CCTouchDispatcher());
    // A failed init aborts the test before any dispatch.
    ASSERT_TRUE(dispatcher->init());
  }

  Ref<Probe> probe(const std::string& name) {
    Ref<Probe> p = adopt(new Probe());
    p->scene = &scene;
    p->name = name;
    return p;
  }
  Ref<Probe> targeted(const std::string& name, int priority, bool swallows, bool claims = true) {
    Ref<Probe> p = probe(name);
    // Replaces the default with a fixed answer, so the handler claims either every touch or none.
    p->claims = [claims](CCTouch*) { return claims; };
    dispatcher->addTargetedDelegate(p, priority, swallows);
    return p;
  }
  Ref<Probe> standard(const std::string& name, int priority) {
    Ref<Probe> p = probe(name);
    dispatcher->addStandardDelegate(p, priority);
    return p;
  }

  // Fingers are made once and kept, so that later phases carry the same object.
  CCTouch* finger(const std::string& name) {
    // A reference into the map: the first lookup default-constructs an empty Ref there, and the
    // assignment below fills that entry in place.
    Ref<CCTouch>& t = fingers[name];
    if (!t) {
      // All fingers share one location and the same second argument, so the handlers can tell them
      // apart only by object identity.
      t = CCTouch::touchWithLocation({10, 20}, 0);
      scene.touchNames[t.get()] = name;
    }
    return t;
  }
  Set* setOf(std::initializer_list<const char*> names) {
    Set* s = Set::set();
    for (const char* n : names) s->addObject(finger(n));
    return s;
  }
  // Sends one phase through the view's entry points and returns what was called.
  std::string send(Phase phase, std::initializer_list<const char*> names) {
    Set* touches = setOf(names);
    // The event wraps the same set that is passed alongside it.
    CCTouchEvent* event = CCTouchEvent::eventWithTouches(touches, 0);
    // Not retained here: a callback may drop the fixture's reference.
    CCTouchDispatcher* d = dispatcher.get();
    switch (phase) {
      case Began: d->touchesBegan(touches, event); break;
      case Moved: d->touchesMoved(touches, event); break;
      case Ended: d->touchesEnded(touches, event); break;
      case Cancelled: d->touchesCancelled(touches, event); break;
    }
    // The returned string holds only the callbacks made by this dispatch, including any nested
    // dispatch they started.
    return scene.take();
  }

  Scene scene;
  std::map<std::string, Ref<CCTouch>> fingers;
  Ref<CCTouchDispatcher> dispatcher;
};

// ------------------------------------------------------------------ ordering

struct Registration {
  // The fields mirror the arguments of targeted() and standard(); swallows and claims are ignored
  // for 'S' registrations.
  char kind;  // 'T' targeted, 'S' standard
  const char* name;
  int priority;
  bool swallows;
  bool claims;
};

TEST_F(TouchDispatchTest, BeganReachesHandlersInOrderUntilSwallowed) {
  struct Case {
    const char* what;
    std::vector<Registration> registrations;
    const char* expected;
  };
  // Targeted handlers always come before standard ones. Within a list, lower priority goes first,
  // and among equal priorities the handler registered last goes first. A touch stops only when one
  // handler both claims it and swallows it. In the swallowing case b, at -1, goes first and ends
  // the dispatch, so a and s never see it.
  const Case cases[] = {
      {"targeted before standard, whatever the priorities",
       {{'S', "s", -5, false, false}, {'T', "a", 5, false, true}},
       "a.began(1) s.began{1}"},
      {"ascending priority",
       {{'T', "a", 0, false, false}, {'T', "b", -1, false, false}, {'T', "c", 3, false, false}},
       "b.began(1) a.began(1) c.began(1)"},
      {"equal priority: the last registered first",
       {{'T', "a", 0, false, false},
        {'T', "b", 0, false, false},
        {'T', "c", 0, false, false},
        {'S', "x", 0, false, false},
        {'S', "y", 0, false, false}},
       "c.began(1) b.began(1) a.began(1) y.began{1} x.began{1}"},
      {"a claimed and swallowed touch goes no further",
       {{'T', "a", 0, true, true}, {'T', "b", -1, true, true}, {'S', "s", 0, false, false}},
       "b.began(1)"},
      {"a claim without swallowing goes on to everybody",
       {{'T', "a", 0, true, false}, {'T', "b", -1, false, true}, {'S', "s", 0, false, false}},
       "b.began(1) a.began(1) s.began{1}"},
      {"swallowing needs a claim",
       {{'T', "a", 0, true, false}, {'S', "s", 0, false, false}},
       "a.began(1) s.began{1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty lists. The probes vector keeps its delegates alive through the
    // send.
    dispatcher->removeAllDelegates();
    std::vector<Ref<Probe>> probes;
    for (const Registration& r : c.registrations)
      probes.push_back(r.kind == 'T' ? targeted(r.name, r.priority, r.swallows, r.claims)
                                     : standard(r.name, r.priority));
    EXPECT_EQ(send(Began, {"1"}), c.expected);
    // Cancelling releases any claim on finger 1, so the next case starts clean.
    send(Cancelled, {"1"});
  }
}

TEST_F(TouchDispatchTest, LaterPhasesGoOnlyToTheClaimers) {
  Ref<Probe> a = targeted("a", 0, false, true);
  Ref<Probe> b = targeted("b", 1, false, true);
  Ref<Probe> c = targeted("c", 2, false, false);
  Ref<Probe> s = standard("s", 0);

  // c declines the touch, so later phases leave it out, while the standard handler receives every
  // phase.
  EXPECT_EQ(send(Began, {"1"}), "a.began(1) b.began(1) c.began(1) s.began{1}");
  EXPECT_EQ(send(Moved, {"1"}), "a.moved(1) b.moved(1) s.moved{1}");
  EXPECT_EQ(send(Ended, {"1"}), "a.ended(1) b.ended(1) s.ended{1}");
  // Ended releases the claim: a stray later phase reaches only the standard handler.
  auto* handler = static_cast<CCTargetedTouchHandler*>(dispatcher->findHandler(a));
  EXPECT_EQ(handler->claimedTouches()->count(), 0u);
  EXPECT_EQ(send(Moved, {"1"}), "s.moved{1}");
}

// A swallowing handler that declines the touch claims nothing, and with no standard handler
// registered, the later phases reach nobody.
TEST_F(TouchDispatchTest, TouchNobodyClaimedReachesNoTargetedHandlerLater) {
  Ref<Probe> a = targeted("a", 0, true, false);
  EXPECT_EQ(send(Began, {"1"}), "a.began(1)");
  EXPECT_EQ(send(Moved, {"1"}), "");
  EXPECT_EQ(send(Cancelled, {"1"}), "");
}

TEST_F(TouchDispatchTest, TwoFingersOneClaimedAndSwallowedOneLeftToStandard) {
  Ref<Probe> a = probe("a");
  // Claims only finger 1, so finger 2 is left for the standard handler in every phase.
  a->claims = [this](CCTouch* t) { return scene.nameOf(t) == "1"; };
  dispatcher->addTargetedDelegate(a, 0, true);
  Ref<Probe> s = standard("s", 0);

  Set* both = setOf({"1", "2"});
  EXPECT_EQ(send(Began, {"1", "2"}), "a.began(1) a.began(2) s.began{2}");
  EXPECT_EQ(send(Moved, {"1", "2"}), "a.moved(1) s.moved{2}");
  // The arrival order of the fingers does not matter: the targeted call for 1 is still made before
  // the standard set, which holds only 2.
  EXPECT_EQ(send(Cancelled, {"2", "1"}), "a.cancelled(1) s.cancelled{2}");
  // Swallowing edits the dispatcher's copy, never the caller's set.
  EXPECT_EQ(both->count(), 2u);
}

TEST_F(TouchDispatchTest, UnimplementedPhaseIsSkippedButStaysClaimedAndSwallowed) {
  Ref<Probe> a = probe("a");
  // With only the Ended bit set, the handler still reports Began as enabled. Moved is not called,
  // yet the touch stays claimed and swallowed, so the standard handler receives neither Moved nor
  // Ended.
  a->targetedSelectors = kCCTouchSelectorEndedBit;  // began is required, so implied
  dispatcher->addTargetedDelegate(a, 0, true);
  Ref<Probe> s = standard("s", 0);

  EXPECT_EQ(dispatcher->findHandler(a)->enabledSelectors(),
            kCCTouchSelectorBeganBit | kCCTouchSelectorEndedBit);
  EXPECT_EQ(send(Began, {"1"}), "a.began(1)");
  EXPECT_EQ(send(Moved, {"1"}), "");
  EXPECT_EQ(send(Ended, {"1"}), "a.ended(1)");
}

TEST_F(TouchDispatchTest, StandardHandlersGetOnlyThePhasesTheyImplement) {
  Ref<Probe> s = probe("s");
  // Phases missing from the mask are skipped, so neither Moved nor Ended reaches s.
  s->standardSelectors = kCCTouchSelectorBeganBit | kCCTouchSelectorCancelledBit;
  dispatcher->addStandardDelegate(s, 0);
  EXPECT_EQ(send(Began, {"1"}), "s.began{1}");
  EXPECT_EQ(send(Moved, {"1"}), "");
  EXPECT_EQ(send(Ended, {"1"}), "");
}

// Delegates that override some phase methods and leave the mask alone, as a
// button or a HUD would.
struct EndOnly : Object, CCTargetedTouchDelegate {
  // Claims every touch and logs only Ended; its mask keeps the default of every bit.
  CB_OBJECT(EndOnly)
 public:
  std::vector<std::string>* log = nullptr;
  bool ccTouchBegan(CCTouch*, CCTouchEvent*) override { return true; }
  void ccTouchEnded(CCTouch*, CCTouchEvent*) override { log->push_back("ended"); }
};
struct MovesOnly : Object, CCStandardTouchDelegate {
  CB_OBJECT(MovesOnly)
 public:
  std::vector<std::string>* log = nullptr;
  // Logs only Moved. Every phase it does not override leaves the log untouched.
  void ccTouchesMoved(Set*, CCTouchEvent*) override { log->push_back("moved"); }
};

TEST_F(TouchDispatchTest, OverridingAPhaseMethodIsEnoughToReceiveIt) {
  std::vector<std::string> log;
  Ref<EndOnly> button = adopt(new EndOnly());
  button->log = &log;
  dispatcher->addTargetedDelegate(button, 0, false);
  Ref<MovesOnly> hud = adopt(new MovesOnly());
  hud->log = &log;
  dispatcher->addStandardDelegate(hud, 0);
  // The handlers report every selector bit as enabled even though each delegate overrides only
  // some phase methods.
  EXPECT_EQ(dispatcher->findHandler(button)->enabledSelectors(), kCCTouchSelectorAllBits);
  EXPECT_EQ(dispatcher->findHandler(hud)->enabledSelectors(), kCCTouchSelectorAllBits);

  // The log shows only the two overridden calls: the hud's moved and the button's ended.
  for (Phase phase : {Began, Moved, Ended}) send(phase, {"1"});
  // The claimed touch is not swallowed, so the standard delegate sees it too.
  EXPECT_EQ(log, (std::vector<std::string>{"moved", "ended"}));
}

// With no targeted handler, the standard handler gets the very set passed to touchesBegan. Once a
// targeted handler exists, even one that claims nothing, it gets a different set object. A null
// event is accepted in both cases.
TEST_F(TouchDispatchTest, StandardHandlersSeeTheArrivingSetOnlyWithoutTargetedHandlers) {
  Ref<Probe> s = standard("s", 0);
  Set* touches = setOf({"1"});
  dispatcher->touchesBegan(touches, nullptr);
  EXPECT_EQ(s->lastSet, touches);

  Ref<Probe> a = targeted("a", 0, false, false);
  dispatcher->touchesMoved(touches, nullptr);
  EXPECT_NE(s->lastSet, touches);
  EXPECT_EQ(scene.take(), "s.began{1} s.moved{1}");
}

TEST_F(TouchDispatchTest, SameDelegateTwiceIsCalledTwiceAndRemovalTakesOneFromEachList) {
  Ref<Probe> d = probe("d");
  dispatcher->addTargetedDelegate(d, 0, false);
  dispatcher->addTargetedDelegate(d, 0, false);
  dispatcher->addStandardDelegate(d, 0);
  // A delegate added twice to the targeted list is called twice per phase, and it is called again
  // from the standard list.
  EXPECT_EQ(send(Began, {"1"}), "d.began(1) d.began(1) d.began{1}");

  // One removal takes one targeted entry and the standard entry, leaving a single targeted call.
  // New fingers are used so that earlier claims play no part.
  dispatcher->removeDelegate(d);
  EXPECT_EQ(send(Began, {"2"}), "d.began(2)");
  // Removing null, or a delegate that was never added, leaves the lists as they were.
  dispatcher->removeDelegate(nullptr);
  Ref<Probe> stranger = probe("x");
  dispatcher->removeDelegate(stranger);
  EXPECT_EQ(send(Began, {"3"}), "d.began(3)");
}

TEST_F(TouchDispatchTest, DelegateThatAdoptsNeitherProtocolIsNeverCalled) {
  Ref<Object> plain = adopt(new Object());
  // A handler is still created for an object that implements neither delegate interface, but it
  // exposes no targeted delegate, and a standard handler for it enables no selectors.
  CCTargetedTouchHandler* handler = CCTargetedTouchHandler::handlerWithDelegate(plain, 0, true);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->targetedDelegate(), nullptr);
  EXPECT_EQ(CCStandardTouchHandler::handlerWithDelegate(plain, 0)->enabledSelectors(), 0);
}

// ----------------------------------------------------------- dispatchEvents

TEST_F(TouchDispatchTest, DispatchEventsOffDropsTouchesInsteadOfQueueingThem) {
  Ref<Probe> a = targeted("a", 0, true, true);
  Ref<Probe> s = standard("s", 0);
  EXPECT_TRUE(dispatcher->dispatchEvents());

  // While dispatch is off, the began is dropped rather than kept for later.
  dispatcher->setDispatchEvents(false);
  EXPECT_EQ(send(Began, {"1"}), "");
  dispatcher->setDispatchEvents(true);
  // The began was lost, so nobody holds the touch; the standard handler still listens.
  EXPECT_EQ(send(Moved, {"1"}), "s.moved{1}");
  // a claims and swallows the new finger, so s does not see it.
  EXPECT_EQ(send(Began, {"2"}), "a.began(2)");
}

// ------------------------------------------------------------------ priority

TEST_F(TouchDispatchTest, ChangingPriorityReordersBothLists) {
  Ref<Probe> a = targeted("a", 0, false, false);
  Ref<Probe> b = targeted("b", 1, false, false);
  Ref<Probe> x = standard("x", 0);
  Ref<Probe> y = standard("y", 1);

  // Both lists are re-sorted: a at 2 moves behind b at 1, and y at -1 moves ahead of x at 0.
  dispatcher->setPriority(2, a);
  dispatcher->setPriority(-1, y);
  EXPECT_EQ(send(Began, {"1"}), "b.began(1) a.began(1) y.began{1} x.began{1}");

  // An unknown delegate only re-sorts; equal priorities keep their order.
  Ref<Probe> stranger = probe("z");
  // The re-sort keeps existing order among equal priorities, so b, set to 2, stays ahead of a at
  // 2.
  dispatcher->setPriority(-9, stranger);
  dispatcher->setPriority(2, b);
  EXPECT_EQ(send(Began, {"2"}), "b.began(2) a.began(2) y.began{2} x.began{2}");
}

// ------------------------------------------------- changes during a dispatch

TEST_F(TouchDispatchTest, ChangesDuringDispatchWaitAndApplyAddRemoveQuitInOrder) {
  struct Case {
    const char* what;
    // Run once, inside a's began callback.
    std::function<void(TouchDispatchTest&, Probe* a, Probe* b, Probe* s, Ref<Probe>& c)> change;
    const char* during;
    const char* after;
  };
  const char* unchanged = "a.began(1) b.began(1) s.began{1}";
  // A change made inside a's began is held back until the dispatch ends, so the current walk
  // always produces the unchanged log. When the pending changes are applied, additions come first,
  // then removals, with remove-all last. That order is why an add followed by a remove leaves
  // nothing, and remove-all also drops c. A pending handler's priority change is applied when it
  // is added. A dispatch nested in the callback still sees b and does not apply b's pending
  // removal; the outer dispatch does.
  const Case cases[] = {
      {"a removes itself: the walk goes on over the unchanged lists",
       [](TouchDispatchTest& t, Probe* a, Probe*, Probe*, Ref<Probe>&) {
         t.dispatcher->removeDelegate(a);
       },
       unchanged, "b.began(2) s.began{2}"},
      {"a handler added during began does not see that began",
       [](TouchDispatchTest& t, Probe*, Probe*, Probe*, Ref<Probe>& c) {
         c = t.targeted("c", -1, false, true);
       },
       unchanged, "c.began(2) a.began(2) b.began(2) s.began{2}"},
      {"added then removed in the same dispatch: additions apply first",
       [](TouchDispatchTest& t, Probe*, Probe*, Probe*, Ref<Probe>& c) {
         c = t.targeted("c", -1, false, true);
         t.dispatcher->removeDelegate(c);
       },
       unchanged, "a.began(2) b.began(2) s.began{2}"},
      {"remove-all applies last, after the additions",
       [](TouchDispatchTest& t, Probe*, Probe*, Probe*, Ref<Probe>& c) {
         t.dispatcher->removeAllDelegates();
         c = t.targeted("c", -1, false, true);
       },
       unchanged, ""},
      {"removing a standard handler from a targeted callback",
       [](TouchDispatchTest& t, Probe*, Probe*, Probe* s, Ref<Probe>&) {
         t.dispatcher->removeDelegate(s);
       },
       unchanged, "a.began(2) b.began(2)"},
      {"a priority change keeps this walk's order and applies to the next",
       [](TouchDispatchTest& t, Probe* a, Probe*, Probe*, Ref<Probe>&) {
         t.dispatcher->setPriority(5, a);
       },
       unchanged, "b.began(2) a.began(2) s.began{2}"},
      {"a pending handler's priority change holds when it is added",
       [](TouchDispatchTest& t, Probe*, Probe*, Probe*, Ref<Probe>& c) {
         c = t.targeted("c", -1, false, true);
         t.dispatcher->setPriority(9, c);
       },
       unchanged, "a.began(2) b.began(2) c.began(2) s.began{2}"},
      {"a dispatch nested in a callback leaves the pending changes to the outer one",
       [](TouchDispatchTest& t, Probe*, Probe* b, Probe*, Ref<Probe>&) {
         t.dispatcher->removeDelegate(b);
         t.dispatcher->touchesCancelled(t.setOf({"1"}), nullptr);
       },
       "a.began(1) s.cancelled{1} b.began(1) s.began{1}", "a.began(2) s.began{2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dispatcher->removeAllDelegates();
    Ref<Probe> a = targeted("a", 0, false, true);
    Ref<Probe> b = targeted("b", 1, false, true);
    Ref<Probe> s = standard("s", 0);
    Ref<Probe> added;
    // onCall runs in every callback of a, including those of a nested dispatch, so this flag
    // limits the change to one run.
    bool done = false;
    a->onCall = [&] {
      if (done) return;
      done = true;
      c.change(*this, a, b, s, added);
    };
    EXPECT_EQ(send(Began, {"1"}), c.during);
    a->onCall = nullptr;
    EXPECT_EQ(send(Began, {"2"}), c.after);
    // Cancelling both fingers releases their claims before the next case clears the lists.
    send(Cancelled, {"1", "2"});
  }
}

TEST_F(TouchDispatchTest, ObjectBeingCalledStaysAliveForItsCall) {
  struct Case {
    const char* what;
    std::function<void(TouchDispatchTest&, Probe* self)> leave;
  };
  const Case cases[] = {
      {"removes itself", [](TouchDispatchTest& t, Probe* self) { t.dispatcher->removeDelegate(self); }},
      {"removes everybody", [](TouchDispatchTest& t, Probe*) { t.dispatcher->removeAllDelegates(); }},
      {"drops the dispatcher", [](TouchDispatchTest& t, Probe*) { t.dispatcher = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh dispatcher because the last case drops the fixture's reference.
    dispatcher = adopt(new CCTouchDispatcher());
    ASSERT_TRUE(dispatcher->init());
    bool destroyed = false;
    Probe* self = nullptr;
    {
      // Only the dispatcher holds the button (its handler is not left in a pool).
      AutoreleasePool pool;
      Ref<Probe> button = targeted("button", 0, true, true);
      self = button;
      button->destroyed = &destroyed;
    }
    // The button claims finger 1, so the Ended below is delivered to it.
    send(Began, {"1"});
    // The dispatcher may hold the only reference to the button, so the log line after leave()
    // shows the button is still alive for the rest of its call. send holds only a raw pointer, so
    // the case that drops the dispatcher also needs the dispatcher to live through its own
    // dispatch.
    self->onCall = [&, self] {
      c.leave(*this, self);
      // Still alive: its fields are readable after the removal.
      self->scene->log.push_back(self->name + ".after");
    };
    EXPECT_EQ(send(Ended, {"1"}), "button.ended(1) button.after");
    // The removal took effect once the dispatch was over.
    EXPECT_TRUE(destroyed);
  }
}

// A node that unregisters when it dies.
class Leaver : public Probe {
 public:
  CCTouchDispatcher* dispatcher = nullptr;

 protected:
  ~Leaver() override { dispatcher->removeDelegate(this); }
};

TEST_F(TouchDispatchTest, DelegateThatUnregistersFromItsDestructorIsRemovedCleanly) {
  struct Case {
    const char* what;
    std::function<void(TouchDispatchTest&, Probe* leaver)> remove;
    const char* afterwards;
  };
  // The leaver sits at priority 0, ahead of both after handlers at 1. Removing it must leave them
  // in place: with removeDelegate they still receive the began, while removeAllDelegates leaves
  // nothing.
  const Case cases[] = {
      {"removeDelegate", [](TouchDispatchTest& t, Probe* l) { t.dispatcher->removeDelegate(l); },
       "after.began(1) after.began{1}"},
      {"removeAllDelegates", [](TouchDispatchTest& t, Probe*) { t.dispatcher->removeAllDelegates(); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dispatcher->removeAllDelegates();
    bool destroyed = false;
    Probe* leaver = nullptr;
    Ref<Probe> after = targeted("after", 1, false, false);
    Ref<Probe> afterStandard = standard("after", 1);
    {
      // The pool scope ends before the removal, leaving the two handlers as the leaver's only
      // holders, so taking them out destroys it.
      AutoreleasePool pool;
      Ref<Leaver> l = adopt(new Leaver());
      l->scene = &scene;
      l->name = "leaver";
      l->dispatcher = dispatcher;
      l->destroyed = &destroyed;
      dispatcher->addTargetedDelegate(l, 0, false);
      dispatcher->addStandardDelegate(l, 0);
      leaver = l;
    }
    // Its destructor runs while its handler is being taken out of the list.
    c.remove(*this, leaver);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(send(Began, {"1"}), c.afterwards);
    send(Cancelled, {"1"});
  }
}

// The leaver is not registered and is destroyed inside a's callback, so its destructor calls
// removeDelegate during a dispatch. The test expects it to be destroyed at once, and the next
// began to reach only a.
TEST_F(TouchDispatchTest, ObjectUnregisteringFromItsDestructorDuringDispatchIsNotRevived) {
  // Released from inside a callback while not registered at all.
  Ref<Leaver> leaver = adopt(new Leaver());
  leaver->dispatcher = dispatcher;
  bool destroyed = false;
  leaver->destroyed = &destroyed;

  Ref<Probe> a = targeted("a", 0, true, true);
  // Dropping the test's only reference destroys the leaver from inside the callback.
  a->onCall = [&] { leaver = nullptr; };
  EXPECT_EQ(send(Began, {"1"}), "a.began(1)");
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(send(Began, {"2"}), "a.began(2)");
}

}  // namespace
}  // namespace cb
