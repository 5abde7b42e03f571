/*
 * Menu layer that claims targeted touches at kCCMenuTouchPriority, finds the enabled, visible item
 * under the finger, keeps that item highlighted while the finger moves, and activates it when the
 * finger lifts. Touch handling is a two-state machine: ccTouchBegan moves from waiting to
 * tracking, ccTouchEnded or ccTouchCancelled go back to waiting, and onExit resets the state if
 * the menu leaves the stage during a touch. The alignment methods only set the children's
 * positions and never resize the menu. CCLayerMultiplex keeps one of its listed layers as its
 * shown child and swaps it on request.
 */
#include "engine/extras/CCMenu.h"

#include <algorithm>

#include "engine/scene/CCDirector.h"
#include "engine/touch/CCTouch.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {
// The padding used by alignItemsVertically and alignItemsHorizontally.
constexpr float kDefaultPadding = 5;
// Linux has no status bar over the window.
constexpr float kStatusBarHeight = 0;
// The starting capacity of the multiplex's layer array.
constexpr unsigned kMultiplexCapacity = 5;

// Handles a node with no children array yet. It reads count() again on every step and casts each
// child to CCNode without a check.
template <class F>
void eachItem(CCArray* children, F&& f) {
  if (!children) return;
  for (uint32_t i = 0; i < children->count(); ++i) f(static_cast<CCNode*>(children->objectAtIndex(i)));
}
}  // namespace

CCMenu* CCMenu::menuWithItems(std::initializer_list<CCMenuItem*> items) {
  Array* array = Array::array();
  for (CCMenuItem* item : items) {
    // Items after the first nullptr are ignored, so {a, nullptr, b} builds a menu holding only a.
    if (!item) break;  // a nil ends the list
    array->addObject(item);
  }
  return menuWithArray(array);
}

CCMenu* CCMenu::menuWithArray(Array* items) {
  return createAutoreleased<CCMenu>([&](CCMenu* m) { return m->initWithArray(items); });
}

bool CCMenu::init() { return initWithArray(nullptr); }

bool CCMenu::initWithArray(Array* items) {
  if (!CCLayer::init()) return false;
  setIsTouchEnabled(true);
  enabled_ = true;
  const CGSize s = CCDirector::sharedDirector()->winSize();
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(CGPointMake(0.5f, 0.5f));
  setContentSize(s);
  // The anchor is ignored for position, and the menu is as large as the window, placed at the
  // window's centre less the status bar height, which is zero here.
  setPosition(CGPointMake(s.width / 2, (s.height - kStatusBarHeight) / 2));
  if (items) {
    for (size_t z = 0; z < items->count(); ++z)
      if (auto* item = dynamic_cast<CCMenuItem*>(items->objectAtIndex(z))) addChild(item, static_cast<int>(z));
  }
  selectedItem_ = nullptr;
  state_ = kCCMenuStateWaiting;
  return true;
}

void CCMenu::onExit() {
  // ccTouchBegan accepts a touch only while waiting. Resetting here means a menu that leaves
  // during a touch will take touches again later, and its item is not left highlighted.
  if (state_ == kCCMenuStateTrackingTouch) {
    if (selectedItem_) selectedItem_->unselected();
    state_ = kCCMenuStateWaiting;
    selectedItem_ = nullptr;
  }
  CCLayer::onExit();
}

void CCMenu::registerWithTouchDispatcher() {
  // Swallows the touches it claims. Without a dispatcher the menu never gets touches.
  if (CCTouchDispatcher* d = CCDirector::sharedDirector()->touchDispatcher())
    d->addTargetedDelegate(this, kCCMenuTouchPriority, true);
}

void CCMenu::setHandlerPriority(int priority) {
  if (CCTouchDispatcher* d = CCDirector::sharedDirector()->touchDispatcher()) d->setPriority(priority, this);
}

int CCMenu::implementedTargetedTouchSelectors() const {
  // Asks for all four phases. The moved, ended and cancelled handlers rely on the state that began
  // set.
  return kCCTouchSelectorBeganBit | kCCTouchSelectorMovedBit | kCCTouchSelectorEndedBit |
         kCCTouchSelectorCancelledBit;
}

// Converts the touch to GL coordinates, then into each item's node space, and tests it against a
// box at (0,0) with the item's content size. For an 80x20 item, a local point (30,10) hits and
// (-1,10) misses. The first match in child order wins, and hidden or disabled items are skipped.
CCMenuItem* CCMenu::itemForTouch(CCTouch* touch) {
  const CGPoint location = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
  CCMenuItem* found = nullptr;
  eachItem(children(), [&](CCNode* child) {
    auto* item = dynamic_cast<CCMenuItem*>(child);
    if (found || !item || !item->visible() || !item->isEnabled()) return;
    const CGPoint local = item->convertToNodeSpace(location);
    const CGRect r = item->rect();
    if (CGRectContainsPoint(CGRectMake(0, 0, r.size.width, r.size.height), local)) found = item;
  });
  return found;
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  if (state_ != kCCMenuStateWaiting || !visible_ || !enabled_) return false;
  // A hidden ancestor anywhere up the tree hides the menu, so the touch is refused.
  for (CCNode* c = parent_; c; c = c->parent())
    if (!c->visible()) return false;
  selectedItem_ = itemForTouch(touch);
  // Returning false leaves the touch unclaimed, so handlers of lower priority can still take it.
  if (!selectedItem_) return false;
  selectedItem_->selected();
  state_ = kCCMenuStateTrackingTouch;
  return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  // Moves the highlight when the finger slides onto another item, and drops it when the finger
  // slides off every item (current is nullptr).
  CCMenuItem* current = itemForTouch(touch);
  if (current == selectedItem_) return;
  if (selectedItem_) selectedItem_->unselected();
  selectedItem_ = current;
  if (selectedItem_) selectedItem_->selected();
}

void CCMenu::ccTouchEnded(CCTouch*, CCTouchEvent*) {
  // Only the item under the finger at release is activated, because moves keep selectedItem_
  // current. selectedItem_ is not cleared here, and the next ccTouchBegan overwrites it.
  if (selectedItem_) {
    selectedItem_->unselected();
    selectedItem_->activate();
  }
  state_ = kCCMenuStateWaiting;
}

void CCMenu::ccTouchCancelled(CCTouch*, CCTouchEvent*) {
  // Removes the highlight without activating the item.
  if (selectedItem_) selectedItem_->unselected();
  state_ = kCCMenuStateWaiting;
}

// ---- alignment ------------------------------------------------------------------

void CCMenu::alignItemsVertically() { alignItemsVerticallyWithPadding(kDefaultPadding); }

// The column is the scaled heights plus padding between the items, and it is centred on y = 0 with
// the first child on top. For heights 20 and 30 and padding 5: height = -5 + 25 + 35 = 55, and y
// starts at 27.5. The first item is placed at 17.5, then y becomes 2.5, and the second item is
// placed at -12.5.
void CCMenu::alignItemsVerticallyWithPadding(float padding) {
  float height = -padding;
  eachItem(children(), [&](CCNode* c) { height += c->contentSize().height * c->scaleY() + padding; });
  float y = height / 2.0f;
  eachItem(children(), [&](CCNode* c) {
    const float h = c->contentSize().height * c->scaleY();
    c->setPosition(CGPointMake(0, y - h / 2.0f));
    y -= h + padding;
  });
}

void CCMenu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }

// The mirror of the vertical case: the children run left to right, centred on x = 0.
void CCMenu::alignItemsHorizontallyWithPadding(float padding) {
  float width = -padding;
  eachItem(children(), [&](CCNode* c) { width += c->contentSize().width * c->scaleX() + padding; });
  float x = -width / 2.0f;
  eachItem(children(), [&](CCNode* c) {
    const float w = c->contentSize().width * c->scaleX();
    c->setPosition(CGPointMake(x + w / 2.0f, 0));
    x += w + padding;
  });
}

// The first pass only checks that the counts cover the children and sums the row heights, which
// are unscaled and truncated, plus 5 between rows. The second pass places the items.
void CCMenu::alignItemsInColumns(const std::vector<unsigned>& rows) {
  int height = -5;
  size_t row = 0;
  unsigned rowHeight = 0, columnsOccupied = 0;
  bool fits = true;
  eachItem(children(), [&](CCNode* c) {
    if (row >= rows.size()) {
      fits = false;
      return;
    }
    rowHeight = std::max(rowHeight, static_cast<unsigned>(c->contentSize().height));
    if (++columnsOccupied >= rows[row]) {
      height += static_cast<int>(rowHeight) + 5;
      columnsOccupied = 0;
      rowHeight = 0;
      ++row;
    }
  });
  // Counts that do not cover the items leave the layout as it is.
  if (!fits || columnsOccupied != 0) return;

  // columnsOccupied is zero here, as the check above proves. Each row divides the window width
  // into count + 1 equal gaps. With 3 items and a width of 480, w = 120, x takes 120, 240 and 360,
  // and the positions become -120, 0 and 120.
  const CGSize win = CCDirector::sharedDirector()->winSize();
  row = 0;
  rowHeight = 0;
  unsigned rowColumns = 0;
  // height / 2 is integer division, so an odd total is rounded toward zero before it becomes the
  // top y.
  float w = 0, x = 0, y = static_cast<float>(height / 2);
  eachItem(children(), [&](CCNode* c) {
    if (rowColumns == 0) {
      rowColumns = rows[row];
      w = win.width / static_cast<float>(1 + rowColumns);
      x = w;
    }
    rowHeight = std::max(rowHeight, static_cast<unsigned>(c->contentSize().height));
    c->setPosition(CGPointMake(x - win.width / 2, y - c->contentSize().height / 2));
    x += w;
    if (++columnsOccupied >= rowColumns) {
      y -= static_cast<float>(rowHeight + 5);
      columnsOccupied = 0;
      rowColumns = 0;
      rowHeight = 0;
      ++row;
    }
  });
}

// The first pass records each column's widest item and its total height (item heights plus 5
// between them), and sums the column widths plus 10 between them into width.
void CCMenu::alignItemsInRows(const std::vector<unsigned>& columns) {
  std::vector<unsigned> columnWidths, columnHeights;
  int width = -10, columnHeight = -5;
  size_t column = 0;
  unsigned columnWidth = 0, rowsOccupied = 0;
  bool fits = true;
  eachItem(children(), [&](CCNode* c) {
    if (column >= columns.size()) {
      fits = false;
      return;
    }
    columnWidth = std::max(columnWidth, static_cast<unsigned>(c->contentSize().width));
    columnHeight += static_cast<int>(c->contentSize().height + 5);
    if (++rowsOccupied >= columns[column]) {
      columnWidths.push_back(columnWidth);
      columnHeights.push_back(static_cast<unsigned>(columnHeight));
      width += static_cast<int>(columnWidth) + 10;
      rowsOccupied = 0;
      columnWidth = 0;
      columnHeight = -5;
      ++column;
    }
  });
  if (!fits || rowsOccupied != 0) return;

  const CGSize win = CCDirector::sharedDirector()->winSize();
  column = 0;
  columnWidth = 0;
  unsigned columnRows = 0;
  // The second pass starts each column at half its recorded height, because y minus win.height / 2
  // cancels the window term. Two items of height 40 give 85, so the top item is placed at 42.5.
  // The columns run left to right from -width / 2.
  float x = static_cast<float>(-width / 2), y = 0;
  eachItem(children(), [&](CCNode* c) {
    if (columnRows == 0) {
      columnRows = columns[column];
      y = (static_cast<float>(columnHeights[column]) + win.height) / 2;
    }
    columnWidth = std::max(columnWidth, static_cast<unsigned>(c->contentSize().width));
    c->setPosition(CGPointMake(x + static_cast<float>(columnWidths[column] / 2), y - win.height / 2));
    y -= c->contentSize().height + 10;
    if (++rowsOccupied >= columnRows) {
      x += static_cast<float>(columnWidth + 5);
      rowsOccupied = 0;
      columnRows = 0;
      columnWidth = 0;
      ++column;
    }
  });
}

// The value is stored and passed on to each present child that implements CCRGBAProtocol. Children
// added later do not get it.
void CCMenu::setOpacity(GLubyte opacity) {
  opacity_ = opacity;
  eachItem(children(), [&](CCNode* c) {
    if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(c)) rgba->setOpacity(opacity);
  });
}

void CCMenu::setColor(const ccColor3B& color) {
  color_ = color;
  eachItem(children(), [&](CCNode* c) {
    if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(c)) rgba->setColor(color);
  });
}

// ---- multiplex ------------------------------------------------------------------

CCLayerMultiplex* CCLayerMultiplex::layerWithLayers(std::initializer_list<CCLayer*> layers) {
  return createAutoreleased<CCLayerMultiplex>([&](CCLayerMultiplex* m) { return m->initWithLayers(layers); });
}

bool CCLayerMultiplex::initWithLayers(std::initializer_list<CCLayer*> layers) {
  if (!CCLayer::init()) return false;
  layers_ = Ref<Array>(Array::arrayWithCapacity(kMultiplexCapacity));
  for (CCLayer* layer : layers) {
    // A nullptr ends the list, as in menuWithItems.
    if (!layer) break;
    layers_->addObject(layer);
  }
  // Init fails when no layer was given, so layerAt(0) below always has a layer to show.
  if (layers_->count() == 0) return false;
  enabledLayer_ = 0;
  addChild(layerAt(0));
  return true;
}

CCLayer* CCLayerMultiplex::layerAt(unsigned n) const {
  // Gives nullptr for an index past the end, or for a slot holding Null after
  // switchToAndReleaseMe, because the dynamic_cast fails. That makes switchTo ignore such indexes.
  return n < layers_->count() ? dynamic_cast<CCLayer*>(layers_->objectAtIndex(n)) : nullptr;
}

void CCLayerMultiplex::switchTo(unsigned n) {
  CCLayer* next = layerAt(n);
  if (!next) return;
  // The layer shown before is removed with cleanup but stays in layers_, so it can be shown again.
  // Switching to the index already shown removes that layer and adds it again.
  if (CCLayer* shown = layerAt(enabledLayer_)) removeChild(shown, true);
  enabledLayer_ = n;
  addChild(next);
}

void CCLayerMultiplex::switchToAndReleaseMe(unsigned n) {
  Ref<CCLayer> next(layerAt(n));  // kept through the release when n is the shown one
  if (!next) return;
  const unsigned old = enabledLayer_;
  if (CCLayer* shown = layerAt(old)) removeChild(shown, true);
  // The released slot keeps its index, so later indexes do not shift. With [A, B], A shown,
  // switchToAndReleaseMe(1) shows B and turns slot 0 into Null, and switchTo(0) then changes
  // nothing.
  layers_->replaceObjectAtIndex(old, Null::null());
  enabledLayer_ = n;
  addChild(next.get());
}

}  // namespace cb
