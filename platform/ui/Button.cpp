/*
 * Keeps a button's title, title colour, image and background image per control-state bitmask, and
 * draws them. lookup settles which value a state shows: the exact mask first, then the disabled,
 * highlighted and selected entries in that order, then normal. drawContent paints the background,
 * then the centred image, then the title label, and tints any picture borrowed from another state.
 * The title label follows the bounds on every frame or bounds change.
 */
#include "platform/ui/Button.h"

namespace cb::ui {

namespace {
// Tints for states that have no picture of their own.
constexpr Color kHighlightTint{0.6f, 0.6f, 0.6f, 1};
constexpr Color kDisabledTint{1, 1, 1, 0.5f};
constexpr Color kRoundedFill{1, 1, 1, 1};
constexpr Color kRoundedTitle{0.2f, 0.3f, 0.5f, 1};
constexpr float kRoundedFontSize = 15;
}  // namespace

Button* Button::buttonWithType(ButtonType type) { return buttonWithFrame(CGRectZero, type); }

Button* Button::buttonWithFrame(const CGRect& frame, ButtonType type) {
  return createAutoreleased<Button>([&](Button* b) {
    // type_ is set before initWithFrame because initWithFrame reads it to apply the RoundedRect
    // styling.
    b->type_ = type;
    return b->initWithFrame(frame);
  });
}

bool Button::initWithFrame(const CGRect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  titleLabel_ = Label::labelWithFrame(bounds());
  if (!titleLabel_) return false;
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
  if (type_ == ButtonType::RoundedRect) {
    titleLabel_->setFont(Label::kDefaultFontName, kRoundedFontSize);
    // Seeding the normal title colour gives lookup a fallback for every state.
    titleColors_[kControlStateNormal] = kRoundedTitle;
    setBackgroundColor(kRoundedFill);
  } else {
    titleColors_[kControlStateNormal] = Color::white();
  }
  return true;
}

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
  auto it = values.find(state);
  // For highlighted|selected with entries only for selected and normal, the exact mask fails,
  // disabled is not set, highlighted has no entry, and selected is found.
  if (it == values.end() && (state & kControlStateDisabled)) it = values.find(kControlStateDisabled);
  if (it == values.end() && (state & kControlStateHighlighted)) it = values.find(kControlStateHighlighted);
  if (it == values.end() && (state & kControlStateSelected)) it = values.find(kControlStateSelected);
  if (it == values.end()) it = values.find(kControlStateNormal);
  return it == values.end() ? nullptr : &it->second;
}

void Button::setTitle(const std::string& title, unsigned state) { titles_[state] = title; }
void Button::setTitleColor(const Color& color, unsigned state) { titleColors_[state] = color; }

void Button::setImage(Image* image, unsigned state) {
  // A null image erases the state's entry, so that state falls back through lookup again.
  if (image) images_[state] = image;
  else images_.erase(state);
}

void Button::setBackgroundImage(Image* image, unsigned state) {
  if (image) backgrounds_[state] = image;
  else backgrounds_.erase(state);
}

std::string Button::titleForState(unsigned state) const {
  const std::string* t = lookup(titles_, state);
  return t ? *t : std::string();
}

Image* Button::imageForState(unsigned state) const {
  const Ref<Image>* i = lookup(images_, state);
  return i ? i->get() : nullptr;
}

Image* Button::backgroundImageForState(unsigned state) const {
  const Ref<Image>* i = lookup(backgrounds_, state);
  return i ? i->get() : nullptr;
}

const std::string& Button::currentTitle() const {
  // The static empty string lets the returned reference stay valid when no title is found.
  static const std::string empty;
  const std::string* t = lookup(titles_, state());
  return t ? *t : empty;
}

void Button::layoutTitle() {
  if (titleLabel_) titleLabel_->setFrame(bounds());
}

void Button::setFrame(const CGRect& frame) {
  Control::setFrame(frame);
  layoutTitle();
}

void Button::setBounds(const CGRect& bounds) {
  Control::setBounds(bounds);
  layoutTitle();
}

void Button::drawContent(ViewDrawer& drawer) {
  unsigned s = state();
  CGRect b = presentation().bounds;
  // A state shown with the normal picture gets a tint instead.
  auto tintFor = [&](Image* shown) {
    // The disabled tint applies only when the normal background is the one shown and no disabled
    // background exists.
    if ((s & kControlStateDisabled) && shown == backgroundImageForState(kControlStateNormal) &&
        !backgrounds_.count(kControlStateDisabled))
      return kDisabledTint;
    if ((s & kControlStateHighlighted) && !backgrounds_.count(kControlStateHighlighted)) return kHighlightTint;
    return Color::white();
  };
  if (Image* bg = backgroundImageForState(s)) {
    if (ViewTexture* t = bg->texture()) drawer.drawTexture(t, b, tintFor(bg));
  } else if ((s & kControlStateHighlighted) && type_ == ButtonType::RoundedRect) {
    drawer.fillRect(b, kHighlightTint);
  }
  if (Image* image = imageForState(s)) {
    CGSize is = image->size();
    // The image keeps its own size, centred. With bounds 100×40 and a 20×20 image, it lands at
    // (40, 10); an image larger than the bounds gets a negative offset.
    CGRect r = CGRectMake(b.origin.x + (b.size.width - is.width) / 2, b.origin.y + (b.size.height - is.height) / 2,
                          is.width, is.height);
    Color tint = Color::white();
    if ((s & kControlStateHighlighted) && !images_.count(kControlStateHighlighted)) tint = kHighlightTint;
    // This check comes after the highlighted one, so the disabled tint wins when both states
    // apply.
    if ((s & kControlStateDisabled) && !images_.count(kControlStateDisabled)) tint = kDisabledTint;
    if (ViewTexture* t = image->texture()) drawer.drawTexture(t, r, tint);
  }
  if (titleLabel_) {
    // The title is reset on every draw, so the label always shows the title for the current state.
    titleLabel_->setText(currentTitle());
    const Color* c = lookup(titleColors_, s);
    Color color = c ? *c : Color::white();
    // A disabled state without its own colour keeps the resolved colour at half its alpha.
    if ((s & kControlStateDisabled) && !titleColors_.count(kControlStateDisabled)) color.a *= kDisabledTint.a;
    titleLabel_->setTextColor(color);
    // Drawn as part of the button, not as a subview: it never takes touches.
    titleLabel_->drawContent(drawer);
  }
}

}  // namespace cb::ui
