// Controls and their targets, the toolbar, the spinner, label sizes and
// image names, without GL.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/ResourceBundle.h"
#include "platform/text/Font.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenTraits.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewCompositor.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

using namespace cb;
using namespace cb::ui;

namespace {

using Type = platform::InputEvent::Type;

// Every event gets touchId 7, so the steps of one sequence are the moves of a single finger.
platform::InputEvent controlTouch(Type type, float x, float y) {
  platform::InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.touchId = 7;
  return e;
}

// A target object that notes which action ran with which sender.
class Target : public Object {
  CB_OBJECT(Target)
 public:
  // down and upInside record the sender's tag, so a log entry also tells which object sent the
  // action; the other three record only the event.
  void down(Object* sender) { log.push_back(std::string("down:") + tagOf(sender)); }
  void upInside(Object* sender) { log.push_back(std::string("up-inside:") + tagOf(sender)); }
  void upOutside(Object*) { log.push_back("up-outside"); }
  void dragOutside(Object*) { log.push_back("drag-outside"); }
  void cancel(Object*) { log.push_back("cancel"); }
  std::vector<std::string> log;

 private:
  // Views give their tag as a number and bar items give "item" plus their tag, so a toolbar action
  // reads "up-inside:item1" and shows the item, not its inner button, as sender; anything else
  // gives "?".
  static std::string tagOf(Object* sender) {
    if (auto* v = dynamic_cast<View*>(sender)) return std::to_string(v->tag());
    if (auto* i = dynamic_cast<BarButtonItem*>(sender)) return "item" + std::to_string(i->tag());
    return "?";
  }
};

}  // namespace

// The control covers x 10 to 70 and y 10 to 50, so (20, 20) and (30, 30) fall inside it and (200,
// 20) and (300, 20) outside; leaving it sends drag-outside, coming back sends nothing registered
// here, and where the lift happens picks up-inside or up-outside.
TEST(ControlEvents, TouchSequencesSendTheirEventsToTheTargets) {
  struct Step {
    Type type;
    float x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
    bool highlightedAtTheEnd;
  } cases[] = {
      {"a tap", {{Type::TouchBegan, 20, 20}, {Type::TouchEnded, 20, 20}}, {"down:5", "up-inside:5"}, false},
      {"slides off and is lifted outside",
       {{Type::TouchBegan, 20, 20}, {Type::TouchMoved, 200, 20}, {Type::TouchEnded, 200, 20}},
       {"down:5", "drag-outside", "up-outside"},
       false},
      {"slides off and back",
       {{Type::TouchBegan, 20, 20},
        {Type::TouchMoved, 200, 20},
        {Type::TouchMoved, 30, 30},
        {Type::TouchEnded, 30, 30}},
       {"down:5", "drag-outside", "up-inside:5"},
       false},
      {"cancelled", {{Type::TouchBegan, 20, 20}, {Type::TouchCancelled, 20, 20}}, {"down:5", "cancel"}, false},
      {"held down", {{Type::TouchBegan, 20, 20}}, {"down:5"}, true},
      {"outside the control", {{Type::TouchBegan, 300, 20}, {Type::TouchEnded, 300, 20}}, {}, false},
  };
  // Each case builds its own window, target and control, so no highlight or log carries over from
  // the case before.
  for (const Case& c : cases) {
    Ref<WindowView> root(WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
    Ref<Target> target = adopt(new Target());
    Control* control = Control::controlWithFrame(CGRectMake(10, 10, 60, 40));
    control->setTag(5);
    control->addTarget(target.get(), CB_SEL(Target, down), kControlEventTouchDown);
    control->addTarget(target.get(), CB_SEL(Target, upInside), kControlEventTouchUpInside);
    control->addTarget(target.get(), CB_SEL(Target, upOutside), kControlEventTouchUpOutside);
    control->addTarget(target.get(), CB_SEL(Target, dragOutside), kControlEventTouchDragOutside);
    control->addTarget(target.get(), CB_SEL(Target, cancel), kControlEventTouchCancel);
    root->addSubview(control);
    ViewCompositor compositor;
    // Steps go through the compositor in order; the held-down case ends without a lift and so
    // stays highlighted.
    for (const Step& s : c.steps) compositor.handleInputEvent(root.get(), controlTouch(s.type, s.x, s.y));
    EXPECT_EQ(target->log, c.expected) << c.name;
    EXPECT_EQ(control->isHighlighted(), c.highlightedAtTheEnd) << c.name;
  }
}

TEST(ControlEvents, ADisabledControlTakesNoTouchAndRemovedTargetsHearNothing) {
  Ref<WindowView> root(WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
  Ref<Target> target = adopt(new Target());
  Button* button = Button::buttonWithFrame(CGRectMake(0, 0, 100, 40));
  button->addTarget(target.get(), CB_SEL(Target, upInside), kControlEventTouchUpInside);
  root->addSubview(button);
  ViewCompositor compositor;
  // While disabled the button takes no touch, so handleInputEvent returns false for the begin.
  button->setEnabled(false);
  EXPECT_FALSE(compositor.handleInputEvent(root.get(), controlTouch(Type::TouchBegan, 10, 10)));  // on to the GL view
  compositor.handleInputEvent(root.get(), controlTouch(Type::TouchEnded, 10, 10));
  button->setEnabled(true);
  // A null action with kControlEventAllEvents removes every action of this target, so the touch
  // after re-enabling is taken (true) yet nothing is logged.
  button->removeTarget(target.get(), nullptr, kControlEventAllEvents);
  EXPECT_TRUE(compositor.handleInputEvent(root.get(), controlTouch(Type::TouchBegan, 10, 10)));
  compositor.handleInputEvent(root.get(), controlTouch(Type::TouchEnded, 10, 10));
  EXPECT_TRUE(target->log.empty());
}

TEST(ButtonStates, HighlightedWhilePressedAndValuesFallBackToNormal) {
  Ref<WindowView> root(WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
  Button* button = Button::buttonWithFrame(CGRectMake(0, 0, 100, 40));
  button->setTitle("Play", kControlStateNormal);
  button->setTitle("Playing", kControlStateHighlighted);
  // Both images are 2 by 2 RGBA, 16 bytes each, differing only in byte value; the checks compare
  // the pointers.
  Image* normal = Image::imageWithPixels(std::vector<uint8_t>(16, 255), 2, 2);
  Image* pressed = Image::imageWithPixels(std::vector<uint8_t>(16, 128), 2, 2);
  button->setImage(normal, kControlStateNormal);
  button->setImage(pressed, kControlStateHighlighted);
  root->addSubview(button);
  ViewCompositor compositor;
  EXPECT_EQ(button->currentTitle(), "Play");
  compositor.handleInputEvent(root.get(), controlTouch(Type::TouchBegan, 10, 10));
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_EQ(button->currentTitle(), "Playing");
  EXPECT_EQ(button->currentImage(), pressed);
  // Moving to (300, 10), outside the 100-wide button, clears the highlight while the finger is
  // still down.
  compositor.handleInputEvent(root.get(), controlTouch(Type::TouchMoved, 300, 10));
  EXPECT_FALSE(button->isHighlighted());  // dragged off
  compositor.handleInputEvent(root.get(), controlTouch(Type::TouchEnded, 300, 10));
  EXPECT_EQ(button->currentImage(), normal);
  // No disabled title was set, so titleForState falls back to the normal one; likewise no selected
  // image was set, so imageForState(kControlStateSelected) gives the normal image.
  button->setEnabled(false);
  EXPECT_EQ(button->titleForState(button->state()), "Play");  // no disabled title: the normal one
  button->setSelected(true);
  EXPECT_EQ(button->imageForState(kControlStateSelected), normal);
}

TEST(ToolbarItems, LaidOutLeftAndRightAroundAFlexibleSpaceAndOnlyEnabledOnesAct) {
  Ref<WindowView> root(WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
  Ref<Target> target = adopt(new Target());
  // The bar lies along the bottom of the 480-wide window from y 276, where the taps at y 290 are
  // aimed.
  Toolbar* bar = Toolbar::toolbarWithFrame(CGRectMake(0, 276, 480, Toolbar::kHeight));
  BarButtonItem* done = BarButtonItem::itemWithTitle("Done", target.get(), CB_SEL(Target, upInside));
  done->setTag(1);
  BarButtonItem* next = BarButtonItem::itemWithTitle("Next", target.get(), CB_SEL(Target, upInside));
  next->setTag(2);
  next->setEnabled(false);
  // The flexible space takes the width left over, pushing done to the left margin and next to the
  // right margin; next starts disabled.
  bar->setItems({done, BarButtonItem::flexibleSpace(), next});
  root->addSubview(bar);
  ASSERT_NE(done->button(), nullptr);
  CGRect left = done->button()->frame(), right = next->button()->frame();
  EXPECT_FLOAT_EQ(left.origin.x, Toolbar::kEdgeMargin);
  EXPECT_FLOAT_EQ(CGRectGetMaxX(right), 480 - Toolbar::kEdgeMargin);
  // A titled item's button is wider than its padding on both sides alone.
  EXPECT_GT(left.size.width, 2 * Toolbar::kTitlePadding);

  ViewCompositor compositor;
  // A tap is a begin and an end at the same point.
  auto tap = [&](float x) {
    compositor.handleInputEvent(root.get(), controlTouch(Type::TouchBegan, x, 290));
    compositor.handleInputEvent(root.get(), controlTouch(Type::TouchEnded, x, 290));
  };
  tap(CGRectGetMidX(left));
  tap(CGRectGetMidX(right));  // disabled: nothing
  // Re-enabling lets the same tap act, so the log holds item1 then item2 and nothing from the
  // disabled tap.
  next->setEnabled(true);
  tap(CGRectGetMidX(right));
  EXPECT_EQ(target->log, (std::vector<std::string>{"up-inside:item1", "up-inside:item2"}));
}

TEST(Spinner, StepsRoundWhileAnimatingAndHidesWhenStopped) {
  // The manual clock starts at 10.0, so spoke positions are read at absolute times from 10 on.
  test::ScopedManualClock clock(10.0);
  ActivityIndicatorView* spinner = ActivityIndicatorView::indicatorWithStyle(ActivityIndicatorStyle::WhiteLarge);
  EXPECT_FLOAT_EQ(spinner->bounds().size.width, 37);
  EXPECT_TRUE(spinner->isHidden());  // stopped, and hiding when stopped
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  // One spoke step is a turn's time shared among the spokes; the checks take 12 spokes and one
  // turn a second, so three steps later is spoke (first + 3) % 12.
  const double step = ActivityIndicatorView::kTurnSeconds / ActivityIndicatorView::kSpokes;
  int first = spinner->spokeAt(10.0);
  EXPECT_EQ(spinner->spokeAt(10.0 + 3 * step), (first + 3) % 12);
  EXPECT_EQ(spinner->spokeAt(10.0 + 1.0), first);  // one whole turn a second
  // Stopping at 10 + 5 steps freezes the spinner on (first + 5) % 12 for any later time; starting
  // again counts on from there, so one step after now is (first + 6) % 12.
  clock.clock.set(10.0 + 5 * step);
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_EQ(spinner->spokeAt(20.0), (first + 5) % 12);  // stands still
  // With hidesWhenStopped off, the stopped spinner shows at once.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  spinner->startAnimating();  // goes on from where it stood
  EXPECT_EQ(spinner->spokeAt(clock.clock.now() + step), (first + 6) % 12);
}

TEST(LabelSizes, MeasuredTextFollowsLinesFontAndBreaking) {
  Label* label = Label::labelWithFrame(CGRectMake(0, 0, 100, 200));
  ASSERT_NE(label->font(), nullptr);
  // Heights below are compared with this line height, allowing 1 point for rounding.
  float line = label->font()->lineHeight();
  EXPECT_EQ(label->sizeThatFits(CGSizeMake(100, 200)).width, 0);  // no text
  label->setText("Hi");
  CGSize one = label->sizeThatFits(CGSizeMake(100, 200));
  EXPECT_GT(one.width, 0);
  EXPECT_NEAR(one.height, std::ceil(line), 1);
  label->setText("Hi Hi");
  EXPECT_GT(label->sizeThatFits(CGSizeMake(100, 200)).width, one.width);
  // A line ignores the width it is given; more lines wrap within it.
  label->setText("one two three four five six seven eight nine ten");
  EXPECT_GT(label->sizeThatFits(CGSizeMake(100, 200)).width, 100);
  // Zero lines lets the text wrap within the 100-point width over as many lines as it needs, here
  // at least three; two lines then caps the height at two.
  label->setNumberOfLines(0);
  CGSize wrapped = label->sizeThatFits(CGSizeMake(100, 200));
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 3 * line - 1);
  label->setNumberOfLines(2);
  EXPECT_NEAR(label->sizeThatFits(CGSizeMake(100, 200)).height, 2 * line, 1);
  // A bigger font makes a bigger line.
  label->setNumberOfLines(1);
  label->setText("Hi");
  // setFont returns false for a font name it cannot find; a size 34 font gives a line more than
  // 1.8 times the first one's height.
  ASSERT_TRUE(label->setFont("Helvetica", 34));
  EXPECT_GT(label->sizeThatFits(CGSizeZero).height, 1.8f * one.height);
  EXPECT_FALSE(label->setFont("No Such Font", 12));
  // sizeToFit sets the bounds to the height sizeThatFits measures.
  label->sizeToFit();
  EXPECT_FLOAT_EQ(label->bounds().size.height, label->sizeThatFits(CGSizeZero).height);
}

// Candidates run from most to least specific: the 568-point-long screen's @2x name, then @2x, then
// the plain name; a name without extension gets .png, the dot in "dir.v2" is not taken as one, and
// a name already holding @2x is used alone.
TEST(ImageNames, TheVariantForTheScreenComesFirst) {
  struct Row {
    const char* name;
    float scale, length;
    std::vector<std::string> expected;
  } rows[] = {
      {"Banner.png", 1, 480, {"Banner.png"}},
      {"Banner.png", 2, 480, {"Banner@2x.png", "Banner.png"}},
      {"Banner.png", 2, 568, {"Banner-568h@2x.png", "Banner@2x.png", "Banner.png"}},
      {"Banner", 2, 480, {"Banner@2x.png", "Banner.png"}},
      {"dir.v2/Banner", 1, 480, {"dir.v2/Banner.png"}},
      {"Banner@2x.png", 2, 480, {"Banner@2x.png"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Image::candidatePaths(r.name, r.scale, r.length), r.expected) << r.name << " at " << r.scale;
}

TEST(ImageNames, LoadsTheScreensVariantWithItsScale) {
  test::TempDir dir;
  // Writes an RGBA PNG of w by h pixels, every byte 200, through libpng's simplified API; the
  // widths 10, 20 and 24 tell which variant was loaded.
  auto writePng = [&](const std::string& name, int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4), 200);
    png_image image{};
    // png_image_write_to_file reads version to know the struct layout; the row stride of 0 means
    // rows packed at width times 4 bytes.
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, dir.file(name).c_str(), 0, pixels.data(), 0, nullptr));
  };
  writePng("Ad.png", 10, 5);
  writePng("Ad@2x.png", 20, 10);
  writePng("Ad-568h@2x.png", 24, 10);
  dir.write("Broken.png", std::string("not a png"));
  ResourceBundle* bundle = ResourceBundle::mainBundle();
  // The bundle's resource path and the screen traits are shared state; both are saved here and
  // restored after the rows.
  std::string saved = bundle->resourcePath();
  bundle->setResourcePath(dir.path());
  ScreenTraits savedTraits = ScreenTraits::current();
  struct Row {
    float scale, length;
    int pixelWidth;
    float pointWidth;
  } rows[] = {{1, 480, 10, 10}, {2, 480, 20, 10}, {2, 568, 24, 12}};
  for (const Row& r : rows) {
    ScreenTraits::current().scale = r.scale;
    ScreenTraits::current().size = CGSizeMake(r.length, 320);
    Image* image = Image::imageNamed("Ad.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), r.pixelWidth) << "scale " << r.scale << ", length " << r.length;
    EXPECT_FLOAT_EQ(image->size().width, r.pointWidth);
  }
  // A missing file, a file that is not a PNG, and a name climbing out of the resource directory
  // each give nullptr.
  EXPECT_EQ(Image::imageNamed("Missing.png"), nullptr);
  EXPECT_EQ(Image::imageNamed("Broken.png"), nullptr);
  EXPECT_EQ(Image::imageNamed("../Ad.png"), nullptr);
  ScreenTraits::current() = savedTraits;
  bundle->setResourcePath(saved);
  // 40 by 20 pixels at scale 2 is 20 by 10 points, so the view sizes itself 20 wide.
  ImageView* view = ImageView::imageViewWithImage(Image::imageWithPixels(std::vector<uint8_t>(40 * 20 * 4), 40, 20, 2));
  EXPECT_FLOAT_EQ(view->bounds().size.width, 20);
  view->setFrame(CGRectMake(0, 0, 40, 40));
  view->setContentMode(ContentMode::ScaleAspectFit);
  // Aspect-fit into 40 by 40 scales the 20 by 10 image by min(40 / 20, 40 / 10) = 2, giving 40 by
  // 20, centred at y = (40 - 20) / 2 = 10.
  EXPECT_FLOAT_EQ(view->imageRect().size.height, 20);
  EXPECT_FLOAT_EQ(view->imageRect().origin.y, 10);
}
