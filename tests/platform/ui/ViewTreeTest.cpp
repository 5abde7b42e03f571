// The view tree without GL: geometry, hit testing, touch delivery and order
// against the GL view, modal presentation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"

using namespace cb;
using namespace cb::ui;

namespace {

View* makeView(View* parent, float x, float y, float w, float h, int tag) {
  View* v = View::viewWithFrame(CGRectMake(x, y, w, h));
  v->setTag(tag);
  parent->addSubview(v);
  return v;
}

// Records the phases it receives, with the touch's location in its own points.
class RecordingView : public View {
  CB_OBJECT(RecordingView)
 public:
  static RecordingView* make(const CGRect& frame) {
    return createAutoreleased<RecordingView>([&](RecordingView* v) { return v->initWithFrame(frame); });
  }
  void touchesBegan(const TouchSet& t) override { note("began", t); }
  void touchesMoved(const TouchSet& t) override { note("moved", t); }
  void touchesEnded(const TouchSet& t) override { note("ended", t); }
  void touchesCancelled(const TouchSet& t) override { note("cancelled", t); }
  std::vector<std::string> log;
  std::vector<CGPoint> where;

 private:
  void note(const char* phase, const TouchSet& t) {
    log.push_back(phase);
    where.push_back(t.front()->locationInView(this));
  }
};

platform::InputEvent touch(platform::InputEvent::Type type, float x, float y, intptr_t id = 1) {
  platform::InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.touchId = id;
  return e;
}

using Type = platform::InputEvent::Type;

}  // namespace

TEST(ViewGeometry, FrameCentreBoundsAndTransform) {
  View* v = View::viewWithFrame(CGRectMake(10, 20, 40, 30));
  EXPECT_FLOAT_EQ(v->center().x, 30);
  EXPECT_FLOAT_EQ(v->center().y, 35);
  EXPECT_FLOAT_EQ(v->bounds().size.width, 40);
  v->setCenter(CGPointMake(100, 100));
  EXPECT_FLOAT_EQ(v->frame().origin.x, 80);
  EXPECT_FLOAT_EQ(v->frame().origin.y, 85);
  // A transform scales about the centre; the frame is the box around it.
  v->setTransform(CGAffineTransformMakeScale(2, 2));
  EXPECT_FLOAT_EQ(v->frame().origin.x, 60);
  EXPECT_FLOAT_EQ(v->frame().origin.y, 70);
  EXPECT_FLOAT_EQ(v->frame().size.width, 80);
  EXPECT_FLOAT_EQ(v->bounds().size.width, 40);  // the bounds keep their size
}

TEST(ViewTree, SubviewsInOrderAndTags) {
  View* root = View::viewWithFrame(CGRectMake(0, 0, 100, 100));
  View* a = makeView(root, 0, 0, 10, 10, 1);
  View* b = makeView(root, 0, 0, 10, 10, 2);
  View* c = makeView(b, 0, 0, 5, 5, 3);
  ASSERT_EQ(root->subviews().size(), 2u);
  EXPECT_EQ(root->subviews()[1].get(), b);
  EXPECT_EQ(root->viewWithTag(3), c);
  EXPECT_EQ(root->viewWithTag(4), nullptr);
  root->bringSubviewToFront(a);
  EXPECT_EQ(root->subviews()[1].get(), a);
  // Adding to another parent moves it.
  a->addSubview(c);
  EXPECT_EQ(c->superview(), a);
  EXPECT_TRUE(b->subviews().empty());
  // A view cannot hold its own ancestor.
  c->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  c->removeFromSuperview();
  EXPECT_EQ(root->viewWithTag(3), nullptr);
}

TEST(ViewHitTest, Table) {
  WindowView* root = WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  makeView(root, 0, 0, 100, 100, 1);                   // A
  View* b = makeView(root, 50, 50, 100, 100, 2);       // B over A
  makeView(b, 10, 10, 20, 20, 9);                      // I inside B: window 60..80
  makeView(root, 200, 0, 50, 50, 4);                   // D under a hidden C
  makeView(root, 200, 0, 50, 50, 3)->setHidden(true);  // C
  View* e = makeView(root, 300, 0, 50, 50, 5);         // E: alpha 0
  e->setAlpha(0);
  makeView(e, 0, 0, 50, 50, 51);                // its subview takes nothing either
  View* f = makeView(root, 0, 200, 50, 50, 6);  // F: interaction off
  f->setUserInteractionEnabled(false);
  makeView(f, 0, 0, 20, 20, 7);
  View* h = makeView(root, 300, 200, 40, 40, 8);  // H scaled 2x about (320, 220)
  h->setTransform(CGAffineTransformMakeScale(2, 2));
  View* r = makeView(root, 380, 80, 40, 40, 10);  // R rotated 45° about (400, 100)
  r->setTransform(CGAffineTransformMakeRotation(static_cast<float>(M_PI / 4)));
  View* j = makeView(root, 100, 250, 100, 50, 11);  // J: see-through container
  j->setPassesTouchesThrough(true);
  makeView(j, 0, 0, 10, 10, 12);

  struct Row {
    float x, y;
    int tag;  // 0: nothing (the GL view gets it)
    const char* why;
  } rows[] = {
      {5, 5, 1, "only A"},
      {52, 52, 2, "B lies over A"},
      {65, 65, 9, "the deepest view"},
      {99, 99, 2, "still B, A under it"},
      {210, 10, 4, "hidden C lets D take it"},
      {310, 10, 0, "alpha 0 takes nothing, nor its subview"},
      {10, 210, 0, "interaction off: neither F nor its subview"},
      {285, 185, 8, "inside the scaled H, outside its untransformed frame"},
      {400, 76, 10, "rotated R: a corner of the diamond"},
      {418, 82, 0, "rotated R: inside the unrotated square only"},
      {150, 270, 0, "see-through container"},
      {105, 255, 12, "the container's subview"},
      {470, 310, 0, "empty window"},
  };
  for (const Row& row : rows) {
    View* hit = root->hitTest(CGPointMake(row.x, row.y));
    EXPECT_EQ(hit ? hit->tag() : 0, row.tag) << row.why << " at (" << row.x << ", " << row.y << ")";
  }
}

TEST(ViewCoordinates, TouchLocationInATransformedView) {
  WindowView* root = WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  View* outer = makeView(root, 100, 100, 100, 100, 1);
  View* inner = makeView(outer, 10, 20, 40, 40, 2);
  CGPoint p = inner->convertPointFromView(CGPointMake(115, 125), nullptr);
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.y, 5);
  // Scaling outer 2x about its centre (150, 150): inner's origin lands at (70, 90).
  outer->setTransform(CGAffineTransformMakeScale(2, 2));
  p = inner->convertPointFromView(CGPointMake(80, 100), nullptr);
  EXPECT_NEAR(p.x, 5, 1e-4);
  EXPECT_NEAR(p.y, 5, 1e-4);
  CGPoint back = inner->convertPointToView(CGPointMake(5, 5), nullptr);
  EXPECT_NEAR(back.x, 80, 1e-4);
  EXPECT_NEAR(back.y, 100, 1e-4);
}

TEST(ViewInput, ATouchOnAViewNeverReachesTheGLViewAndOneOutsideAlwaysDoes) {
  WindowView* root = WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  RecordingView* banner = RecordingView::make(CGRectMake(0, 0, 480, 50));
  root->addSubview(banner);
  ViewCompositor compositor;

  struct Step {
    Type type;
    float x, y;
    intptr_t finger;
    bool views;  // taken by the views (else it goes on to the GL view)
  } steps[] = {
      // Down on the banner, slides off it, lifted outside: the banner's all along.
      {Type::TouchBegan, 20, 10, 1, true},
      {Type::TouchMoved, 300, 200, 1, true},
      {Type::TouchEnded, 300, 200, 1, true},
      // Down on the stage, slides over the banner: the GL view's all along.
      {Type::TouchBegan, 300, 200, 2, false},
      {Type::TouchMoved, 20, 10, 2, false},
      {Type::TouchEnded, 20, 10, 2, false},
      // Keys never belong to the views.
      {Type::KeyDown, 20, 10, 0, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(compositor.handleInputEvent(root, touch(s.type, s.x, s.y, s.finger)), s.views)
        << "finger " << s.finger << " at (" << s.x << ", " << s.y << ")";
  }
  EXPECT_EQ(banner->log, (std::vector<std::string>{"began", "moved", "ended"}));
  ASSERT_EQ(banner->where.size(), 3u);
  EXPECT_FLOAT_EQ(banner->where[1].x, 300);  // reported outside its bounds
  EXPECT_EQ(compositor.touchesHeld(), 0u);
}

TEST(ViewInput, TwoFingersEachFollowWhereTheyWentDownAndCancellingEndsHeldOnes) {
  WindowView* root = WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  RecordingView* left = RecordingView::make(CGRectMake(0, 0, 100, 100));
  RecordingView* right = RecordingView::make(CGRectMake(200, 0, 100, 100));
  root->addSubview(left);
  root->addSubview(right);
  ViewCompositor compositor;
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchBegan, 10, 10, 1)));
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchBegan, 210, 10, 2)));
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchMoved, 220, 10, 1)));
  EXPECT_EQ(compositor.touchesHeld(), 2u);
  compositor.cancelTouches();
  EXPECT_EQ(left->log, (std::vector<std::string>{"began", "moved", "cancelled"}));
  EXPECT_EQ(right->log, (std::vector<std::string>{"began", "cancelled"}));
  // A lift after the cancel belongs to nobody among the views.
  EXPECT_FALSE(compositor.handleInputEvent(root, touch(Type::TouchEnded, 220, 10, 1)));
}

TEST(ViewInput, UnhandledTouchesClimbToTheSuperview) {
  WindowView* root = WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  RecordingView* parent = RecordingView::make(CGRectMake(0, 0, 200, 200));
  root->addSubview(parent);
  makeView(parent, 10, 10, 20, 20, 1);  // a plain view passes its touches up
  ViewCompositor compositor;
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchBegan, 15, 15)));
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchEnded, 15, 15)));
  EXPECT_EQ(parent->log, (std::vector<std::string>{"began", "ended"}));
}

class ModalPresentation : public testing::Test {
 protected:
  void SetUp() override {
    window = Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
  }
  void TearDown() override { app::Application::shared().reset(); }
  using Window = app::Window;
  Ref<Window> window;
};

TEST_F(ModalPresentation, APresentedControllersViewLiesAboveEveryOtherViewUntilDismissed) {
  app::ViewController* root = app::ViewController::controller();
  window->setRootViewController(root);
  View* banner = View::viewWithFrame(CGRectMake(0, 0, 480, 50));
  window->view()->addContentView(banner);
  app::ViewController* guide = app::ViewController::controller();
  guide->view()->setPassesTouchesThrough(false);  // a full-screen controller takes every touch
  root->presentViewController(guide, false);
  ASSERT_EQ(window->view()->subviews().size(), 2u);
  EXPECT_EQ(window->view()->subviews().back().get(), guide->view());
  // Views added later still go below the presented one.
  View* late = View::viewWithFrame(CGRectMake(0, 0, 10, 10));
  window->view()->addContentView(late);
  EXPECT_EQ(window->view()->subviews().back().get(), guide->view());
  EXPECT_EQ(window->view()->hitTest(CGPointMake(5, 5)), guide->view());
  guide->dismissViewController(false);
  EXPECT_FALSE(guide->view()->superview());
  EXPECT_EQ(window->view()->hitTest(CGPointMake(5, 5)), late);
  EXPECT_EQ(window->view()->hitTest(CGPointMake(100, 25)), banner);
}

TEST_F(ModalPresentation, AControllersDefaultViewLetsTouchesThroughAndLoadsOnce) {
  app::ViewController* root = app::ViewController::controller();
  app::ViewController* screen = app::ViewController::controller();
  root->presentViewController(screen, false);
  View* v = screen->view();
  EXPECT_EQ(screen->view(), v);
  EXPECT_FLOAT_EQ(v->bounds().size.width, app::Screen::main().bounds().size.width);
  // Its empty parts reach the GL view (or the controller's own input handler).
  EXPECT_EQ(window->view()->hitTest(CGPointMake(240, 160)), nullptr);
  View* button = View::viewWithFrame(CGRectMake(0, 0, 40, 40));
  v->addSubview(button);
  EXPECT_EQ(window->view()->hitTest(CGPointMake(20, 20)), button);
  root->dismissViewController(false);
  EXPECT_EQ(window->view()->hitTest(CGPointMake(20, 20)), nullptr);
}
