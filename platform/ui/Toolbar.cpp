/*
 * Builds bar items and a toolbar that shows them. setItems makes one Custom button for each titled
 * item, wires its touch-up-inside to the item's tapped, and stores the button in both the item and
 * the toolbar. Spaces get no button. layoutItems places the buttons left to right and gives the
 * room left over equally to the flexible spaces. It runs after setItems and after every setFrame.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

namespace cb::ui {

namespace {
constexpr Color kBarColor{0.1f, 0.1f, 0.12f, 0.9f};
}  // namespace

// ---- item --------------------------------------------------------------------------

BarButtonItem* BarButtonItem::itemWithTitle(const std::string& title, Object* target, SelObject action) {
  return createAutoreleased<BarButtonItem>([&](BarButtonItem* i) {
    i->title_ = title;
    i->target_ = target;
    i->action_ = action;
    return true;
  });
}

BarButtonItem* BarButtonItem::fixedSpace(float width) {
  return createAutoreleased<BarButtonItem>([&](BarButtonItem* i) {
    i->kind_ = Kind::FixedSpace;
    // A negative width is treated as 0.
    i->width_ = std::max(0.0f, width);
    return true;
  });
}

BarButtonItem* BarButtonItem::flexibleSpace() {
  return createAutoreleased<BarButtonItem>([&](BarButtonItem* i) {
    i->kind_ = Kind::FlexibleSpace;
    return true;
  });
}

void BarButtonItem::setTitle(const std::string& title) {
  title_ = title;
  if (button_) button_->setTitle(title, kControlStateNormal);
}

void BarButtonItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (button_) button_->setEnabled(enabled);
}

void BarButtonItem::tapped(Object* sender) {
  (void)sender;
  if (!enabled_) return;
  // The reference keeps the item alive through its action, even if the action replaces the
  // toolbar's items and so drops the toolbar's reference to it.
  Ref<BarButtonItem> keep(this);
  if (target_ && action_) action_(target_, this);
}

// ---- toolbar -----------------------------------------------------------------------

Toolbar* Toolbar::toolbarWithFrame(const CGRect& frame) {
  return createAutoreleased<Toolbar>([&](Toolbar* t) { return t->initWithFrame(frame); });
}

bool Toolbar::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(kBarColor);
  return true;
}

Toolbar::~Toolbar() {
  // Items can outlive the toolbar, so their pointers to its buttons are cleared here.
  for (auto& i : items_) i->button_ = nullptr;
}

void Toolbar::setItems(const std::vector<BarButtonItem*>& items) {
  // Old buttons leave the view tree and items forget them before the new set is built. Null
  // entries in the new list are skipped.
  for (auto& b : buttons_) b->removeFromSuperview();
  for (auto& i : items_) i->button_ = nullptr;
  buttons_.clear();
  items_.clear();
  for (BarButtonItem* item : items) {
    if (!item) continue;
    items_.emplace_back(item);
    if (item->kind() != BarButtonItem::Kind::Titled) continue;
    Button* b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle(item->title(), kControlStateNormal);
    b->setTitleColor(tintColor_, kControlStateNormal);
    b->setEnabled(item->isEnabled());
    b->addTarget(item, CB_SEL(BarButtonItem, tapped), kControlEventTouchUpInside);
    item->button_ = b;
    buttons_.emplace_back(b);
    addSubview(b);
  }
  layoutItems();
}

void Toolbar::setFrame(const CGRect& frame) {
  View::setFrame(frame);
  layoutItems();
}

void Toolbar::layoutItems() {
  CGRect b = bounds();
  auto widthOf = [](BarButtonItem* item) {
    if (item->kind() == BarButtonItem::Kind::FlexibleSpace) return 0.0f;
    // An explicit width above 0 wins, even for a titled item. Otherwise the title is measured on
    // one unbounded line, with padding on both sides.
    if (item->width() > 0 || item->kind() == BarButtonItem::Kind::FixedSpace) return item->width();
    Button* button = item->button();
    Label* label = button ? button->titleLabel() : nullptr;
    if (!label) return 0.0f;
    // The label is given the current title first, so the measurement follows setTitle even before
    // layout.
    label->setText(item->title());
    return label->sizeThatFits(CGSizeZero).width + 2 * kTitlePadding;
  };
  float used = 2 * kEdgeMargin;
  int flexible = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    used += widthOf(items_[i].get());
    if (i > 0) used += kItemSpacing;
    if (items_[i]->kind() == BarButtonItem::Kind::FlexibleSpace) ++flexible;
  }
  // Example: a 320-point bar holding a 56-point "Back" item, a flexible space and a 30-point fixed
  // space uses 24 + 56 + 30 + 2 × 10 = 130. The flexible space gets 190. Back sits at x = 12, the
  // space at 78 and the fixed space at 278, ending at 308. When items overflow the bar, flexible
  // spaces get 0.
  float share = flexible > 0 ? std::max(0.0f, b.size.width - used) / static_cast<float>(flexible) : 0;
  float x = kEdgeMargin;
  for (size_t i = 0; i < items_.size(); ++i) {
    BarButtonItem* item = items_[i].get();
    if (i > 0) x += kItemSpacing;
    float w = item->kind() == BarButtonItem::Kind::FlexibleSpace ? share : widthOf(item);
    if (Button* button = item->button()) button->setFrame(CGRectMake(x, 0, w, b.size.height));
    x += w;
  }
}

// Draws nothing of its own; the buttons are subviews and draw themselves.
void Toolbar::drawContent(ViewDrawer& drawer) { (void)drawer; }

}  // namespace cb::ui
