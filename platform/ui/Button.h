// A button: a control with a title, an image and a background image per
// state (normal, highlighted, disabled, selected). A state without its own
// value shows the normal one; a highlighted button without a highlighted
// image is drawn darker, a disabled one without its own image fainter.
#pragma once

#include <map>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace cb::ui {

enum class ButtonType { Custom, RoundedRect };

class Button : public Control {
  CB_OBJECT(Button)
 public:
  static Button* buttonWithType(ButtonType type);
  static Button* buttonWithFrame(const CGRect& frame, ButtonType type = ButtonType::Custom);
  bool initWithFrame(const CGRect& frame) override;

  ButtonType buttonType() const { return type_; }
  void setTitle(const std::string& title, unsigned state);
  void setTitleColor(const Color& color, unsigned state);
  void setImage(Image* image, unsigned state);
  void setBackgroundImage(Image* image, unsigned state);
  std::string titleForState(unsigned state) const;
  Image* imageForState(unsigned state) const;
  Image* backgroundImageForState(unsigned state) const;
  const std::string& currentTitle() const;
  Image* currentImage() const { return imageForState(state()); }
  Label* titleLabel() const { return titleLabel_.get(); }

  void drawContent(ViewDrawer& drawer) override;
  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;

 private:
  template <class T>
  static const T* lookup(const std::map<unsigned, T>& values, unsigned state);
  void layoutTitle();

  ButtonType type_ = ButtonType::Custom;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Ref<Image>> images_, backgrounds_;
  Ref<Label> titleLabel_;
};

}  // namespace cb::ui
