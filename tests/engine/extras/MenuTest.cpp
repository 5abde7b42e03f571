/*
 * Tests menus by feeding touches straight to the menu's touch handlers, with a 480 x 320 view
 * attached. It covers which item a touch selects and activates, how the align methods lay items
 * out, how toggles cycle, how label and sprite items show selection and disabled state, how a
 * layer multiplex swaps its child, and how long a menu item keeps its target. Items made by
 * loggingItem record each activation in the fixture's log_, which the tests compare with what
 * should have fired.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extras/CCMenu.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "engine/touch/CCTouch.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// An item of the given size that logs what happens to it.
CCMenuItem* loggingItem(const char* name, std::vector<std::string>* log, float w = 100, float h = 40) {
  // The block captures the log pointer and the name, so both must outlive the item; here the log
  // is a fixture member and the names are literals.
  CCMenuItem* item = CCMenuItem::itemWithBlock([log, name](Object*) { log->push_back(std::string(name) + ".activate"); });
  item->setContentSize(CGSizeMake(w, h));
  return item;
}

// A touch at a point in GL coordinates of the 480 x 320 window.
CCTouch* touchAt(float x, float y) { return CCTouch::touchWithLocation(CGPointMake(x, 320 - y), 0); }

// A target that counts its calls and says when it is freed.
class CountingTarget : public Object {
  CB_OBJECT(CountingTarget)
 public:
  // freed_ lets the test observe the destruction without holding a reference that would delay it.
  explicit CountingTarget(bool* freed = nullptr) : freed_(freed) {}
  ~CountingTarget() override {
    if (freed_) *freed_ = true;
  }
  void pressed(Object*) { ++calls; }
  int calls = 0;

 private:
  bool* freed_;
};

class MenuTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
  std::vector<std::string> log_;
};

TEST_F(MenuTest, TouchStateMachine) {
  CCMenuItem* a = loggingItem("a", &log_);
  CCMenuItem* b = loggingItem("b", &log_);
  CCMenu* menu = CCMenu::menuWithItems({a, b});
  a->setPosition(CGPointMake(0, 40));   // window 190..290 x 180..220
  b->setPosition(CGPointMake(0, -40));  // window 190..290 x 100..140
  // The menu places itself at the window centre, and the second item added takes z order 1.
  EXPECT_EQ(menu->position(), CGPointMake(240, 160));
  EXPECT_EQ(b->zOrder(), 1);

  EXPECT_FALSE(menu->ccTouchBegan(touchAt(20, 20), nullptr));  // no item there
  EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
  EXPECT_TRUE(menu->ccTouchBegan(touchAt(240, 200), nullptr));
  EXPECT_TRUE(a->isSelected());
  EXPECT_FALSE(menu->ccTouchBegan(touchAt(240, 120), nullptr));  // one touch at a time
  menu->ccTouchMoved(touchAt(240, 120), nullptr);
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());
  menu->ccTouchMoved(touchAt(20, 20), nullptr);  // off every item
  EXPECT_EQ(menu->selectedItem(), nullptr);
  // Ending off every item activates nothing and returns the menu to waiting.
  menu->ccTouchEnded(touchAt(20, 20), nullptr);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(menu->state(), kCCMenuStateWaiting);

  ASSERT_TRUE(menu->ccTouchBegan(touchAt(250, 110), nullptr));
  menu->ccTouchEnded(touchAt(250, 110), nullptr);
  // Beginning and ending on b activates it once and clears its selection.
  EXPECT_EQ(log_, (std::vector<std::string>{"b.activate"}));
  EXPECT_FALSE(b->isSelected());

  // Disabled, hidden or under a hidden parent: nothing is hit.
  b->setIsEnabled(false);
  EXPECT_FALSE(menu->ccTouchBegan(touchAt(250, 110), nullptr));
  CCNode* parent = CCNode::node();
  parent->addChild(menu);
  parent->setVisible(false);
  EXPECT_FALSE(menu->ccTouchBegan(touchAt(240, 200), nullptr));
  parent->setVisible(true);
  menu->setEnabled(false);
  EXPECT_FALSE(menu->ccTouchBegan(touchAt(240, 200), nullptr));
  menu->setEnabled(true);
  ASSERT_TRUE(menu->ccTouchBegan(touchAt(240, 200), nullptr));
  // Cancelling clears the selection without activating anything, so the log still holds only b's
  // entry.
  menu->ccTouchCancelled(touchAt(240, 200), nullptr);
  EXPECT_FALSE(a->isSelected());
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(MenuTest, AlignmentTables) {
  auto menuOf = [&](int n, float w, float h) {
    std::vector<CCMenuItem*> items;
    CCMenu* menu = CCMenu::menuWithItems({});
    for (int i = 0; i < n; ++i) menu->addChild(loggingItem("i", &log_, w, h), i);
    return menu;
  };
  auto positions = [](CCMenu* menu) {
    std::vector<CGPoint> out;
    for (uint32_t i = 0; i < menu->children()->count(); ++i)
      out.push_back(static_cast<CCNode*>(menu->children()->objectAtIndex(i))->position());
    return out;
  };
  struct Row {
    const char* what;
    CCMenu* menu;
    std::vector<CGPoint> expected;
  };
  // Vertical: three items 20 high with padding 5 take 70 in total, so the centres sit at 35 - 10 =
  // 25, 0 and -25. Horizontal: 40 wide plus padding 10 puts the centres 50 apart.
  CCMenu* vertical = menuOf(3, 100, 20);
  vertical->alignItemsVertically();
  CCMenu* horizontal = menuOf(3, 40, 20);
  horizontal->alignItemsHorizontallyWithPadding(10);
  CCMenu* columns = menuOf(3, 30, 10);
  columns->alignItemsInColumns({2, 1});
  CCMenu* rows = menuOf(3, 30, 10);
  rows->alignItemsInRows({2, 1});
  const Row table[] = {
      {"vertical", vertical, {{0, 25}, {0, 0}, {0, -25}}},
      {"horizontal", horizontal, {{-50, 0}, {0, 0}, {50, 0}}},
      // 480 wide: two columns at 160 and 320, one at 240; total height 25, rows 15 apart.
      {"columns", columns, {{-80, 7}, {80, 7}, {0, -8}}},
      // Column heights 25 and 10, total width 70: x starts at -35, items step by 20,
      // columns by 35.
      {"rows", rows, {{-20, 12.5f}, {-20, -7.5f}, {15, 5}}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(positions(row.menu), row.expected);
  }
  // Counts that do not cover the items leave them where they are.
  CCMenu* short1 = menuOf(3, 30, 10);
  short1->alignItemsInColumns({1, 1});
  EXPECT_EQ(positions(short1), (std::vector<CGPoint>(3, CGPointMake(0, 0))));
}

TEST_F(MenuTest, TogglesCycleAndTheActionSeesTheNewIndex) {
  std::vector<unsigned> seen;
  CCMenuItemToggle* toggle = nullptr;
  // The callback captures toggle by reference, so it reads the pointer assigned here once activate
  // runs.
  toggle = CCMenuItemToggle::itemWithItems({loggingItem("x", &log_, 10, 10), loggingItem("y", &log_, 20, 20),
                                            loggingItem("z", &log_, 30, 30)},
                                           [&](Object*) { seen.push_back(toggle->selectedIndex()); });
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->selectedIndex(), 0u);
  EXPECT_EQ(toggle->children()->count(), 1u);
  for (int i = 0; i < 4; ++i) toggle->activate();
  // Each activation advances the index before the callback runs, wrapping after the third item: 1,
  // 2, 0, 1.
  EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 0, 1}));
  // The toggle takes the size of the shown item, y at 20 x 20, and places it at its centre (10,
  // 10); only that item is a child.
  EXPECT_EQ(toggle->contentSize(), CGSizeMake(20, 20));
  EXPECT_EQ(toggle->currentItem()->position(), CGPointMake(10, 10));
  EXPECT_EQ(toggle->children()->count(), 1u);
  // Disabling the toggle disables the shown item, and activate then calls nothing.
  toggle->setIsEnabled(false);
  EXPECT_FALSE(toggle->selectedItem()->isEnabled());
  toggle->activate();
  EXPECT_EQ(seen.size(), 4u);
  // An empty list makes no toggle.
  EXPECT_EQ(CCMenuItemToggle::itemWithItems({}), nullptr);
}

TEST_F(MenuTest, LabelItemsZoomAndGreyOut) {
  CCMenuItemFont* item = CCMenuItemFont::itemWithString("Play");
  ASSERT_NE(item, nullptr);
  auto* label = dynamic_cast<CCRGBAProtocol*>(item->label());
  ASSERT_NE(label, nullptr);
  label->setColor(ccc3(10, 200, 30));
  item->setIsEnabled(false);
  // A disabled label shows another colour, reading 126 in red; enabling it again brings back the
  // colour set before, 200 in green.
  EXPECT_EQ(label->color().r, 126);
  item->setIsEnabled(true);
  EXPECT_EQ(label->color().g, 200);

  item->setScale(2);
  item->selected();
  item->unselected();  // the zoom back runs under the tag
  item->selected();    // pressed again quickly: the saved scale stays 2
  ASSERT_NE(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);
  item->activate();
  // activate stops the zoom running under the tag and leaves the saved scale of 2.
  EXPECT_EQ(item->scale(), 2);
  EXPECT_EQ(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);
  // The font size is shared by every item made afterwards, so the test puts the default back for
  // later tests.
  const unsigned defaultSize = CCMenuItemFont::fontSize();
  CCMenuItemFont::setFontSize(20);
  EXPECT_EQ(CCMenuItemFont::itemWithString("x")->itemFontSize(), 20u);
  CCMenuItemFont::setFontSize(defaultSize);
}

TEST_F(MenuTest, SpriteItemsShowTheRightImage) {
  std::vector<uint8_t> pixels(16 * 16 * 4, 255);
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  ASSERT_TRUE(texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 16, 16, CGSizeMake(16, 16)));
  CCSprite* normal = CCSprite::spriteWithTexture(texture.get());
  CCSprite* disabled = CCSprite::spriteWithTexture(texture.get());
  CCMenuItemSprite* item = CCMenuItemSprite::itemWithNormalSprite(normal, nullptr, disabled);
  // The item takes its size from the normal sprite.
  EXPECT_EQ(item->contentSize(), CGSizeMake(16, 16));
  item->selected();  // no selected image: the normal one stays
  EXPECT_TRUE(normal->visible());
  EXPECT_FALSE(disabled->visible());
  item->unselected();
  item->setIsEnabled(false);
  EXPECT_FALSE(normal->visible());
  EXPECT_TRUE(disabled->visible());
  // setColor reaches the disabled sprite too.
  item->setColor(ccc3(1, 2, 3));
  EXPECT_EQ(disabled->color().b, 3);
}

TEST_F(MenuTest, MultiplexShowsOneLayer) {
  CCLayer* a = CCLayer::node();
  CCLayer* b = CCLayer::node();
  CCLayerMultiplex* multiplex = CCLayerMultiplex::layerWithLayers({a, b});
  // The first layer is shown from the start.
  EXPECT_EQ(a->parent(), multiplex);
  multiplex->switchTo(1);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), multiplex);
  multiplex->switchTo(7);  // no such layer: nothing changes
  EXPECT_EQ(multiplex->enabledLayer(), 1u);
  // keep holds b while switchToAndReleaseMe drops the multiplex's reference to it, leaving a Null
  // placeholder in its slot.
  Ref<CCLayer> keep(b);
  multiplex->switchToAndReleaseMe(0);
  EXPECT_EQ(multiplex->layers()->objectAtIndex(1), Null::null());
  multiplex->switchTo(1);  // a released slot: nothing
  // Switching to the released slot leaves a shown.
  EXPECT_EQ(a->parent(), multiplex);
}

}  // namespace

TEST_F(MenuTest, SetTargetKeepsTheTargetUntilTheBlockGoes) {
  bool freed = false;
  Ref<CCMenuItem> item(CCMenuItem::itemWithBlock(nullptr));
  {
    Ref<CountingTarget> target = adopt(new CountingTarget(&freed));
    // setTarget wraps the target and selector in a block that holds a reference to the target.
    item->setTarget(target.get(), CB_SEL(CountingTarget, pressed));
  }
  // The caller's reference is gone; the item's block still holds the target.
  EXPECT_FALSE(freed);
  item->activate();
  item->cleanup();  // releases the block and with it the target
  EXPECT_TRUE(freed);

  // initWithTarget does not retain: the target's owner keeps it.
  Ref<CountingTarget> owned = adopt(new CountingTarget());
  const auto before = owned->retainCount();
  Ref<CCMenuItem> plain(CCMenuItem::itemWithTarget(owned.get(), CB_SEL(CountingTarget, pressed)));
  // The count is unchanged, so the item adds no reference of its own; activation still calls
  // pressed once.
  EXPECT_EQ(owned->retainCount(), before);
  plain->activate();
  EXPECT_EQ(owned->calls, 1);
}
