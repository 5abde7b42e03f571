// A toolbar: a bar of items laid out left to right. An item is a titled
// button (sending its action to its target when tapped while enabled), a
// fixed space or a flexible space (the flexible ones share what is left).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Button.h"

namespace cb::ui {

class BarButtonItem : public Object {
  CB_OBJECT(BarButtonItem)
 public:
  enum class Kind { Titled, FixedSpace, FlexibleSpace };
  // The action receives the item; the target is not retained.
  static BarButtonItem* itemWithTitle(const std::string& title, Object* target, SelObject action);
  static BarButtonItem* fixedSpace(float width);
  static BarButtonItem* flexibleSpace();

  Kind kind() const { return kind_; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // 0: as wide as its title.
  float width() const { return width_; }
  void setWidth(float width) { width_ = width; }
  Object* target() const { return target_; }
  SelObject action() const { return action_; }
  // The button that shows it while it sits in a toolbar.
  Button* button() const { return button_; }

 private:
  friend class Toolbar;
  void tapped(Object* sender);
  Kind kind_ = Kind::Titled;
  std::string title_;
  bool enabled_ = true;
  int tag_ = 0;
  float width_ = 0;
  Object* target_ = nullptr;  // not retained
  SelObject action_;
  Button* button_ = nullptr;  // not retained: the toolbar holds it
};

class Toolbar : public View {
  CB_OBJECT(Toolbar)
 public:
  static constexpr float kHeight = 44;
  static constexpr float kEdgeMargin = 12;  // points before the first and after the last item
  static constexpr float kItemSpacing = 10;
  static constexpr float kTitlePadding = 8;  // on each side of a title

  static Toolbar* toolbarWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;
  ~Toolbar() override;

  const std::vector<Ref<BarButtonItem>>& items() const { return items_; }
  void setItems(const std::vector<BarButtonItem*>& items);
  Color tintColor() const { return tintColor_; }
  void setTintColor(const Color& c) { tintColor_ = c; }
  // Places the items' buttons; runs again when the size changes.
  void layoutItems();
  void setFrame(const CGRect& frame) override;
  void drawContent(ViewDrawer& drawer) override;

 private:
  std::vector<Ref<BarButtonItem>> items_;
  std::vector<Ref<Button>> buttons_;
  Color tintColor_ = Color::white();
};

}  // namespace cb::ui
