// Alerts: a title, a message and buttons. Shown alerts queue up in the
// alert centre, which the layer above draws (the game draws them in its own
// frame) and which records every alert shown, for headless runs and tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb::app {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView* alert, int buttonIndex) {
    (void)alert;
    (void)buttonIndex;
  }
};

class AlertView : public Object {
  CB_OBJECT(AlertView)
 public:
  // The cancel button comes first, then the others in order.
  static AlertView* alertWithTitle(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
                                   const std::string& cancelButtonTitle,
                                   const std::vector<std::string>& otherButtonTitles = {});

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  AlertViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
  bool isVisible() const { return visible_; }

  // Queues the alert in the alert centre (which keeps it until dismissed).
  void show();
  // Tells the delegate and removes the alert; out-of-range indices are refused.
  bool dismissWithClickedButtonIndex(int index);

 private:
  friend class AlertCenter;
  std::string title_, message_;
  std::vector<std::string> buttons_;
  AlertViewDelegate* delegate_ = nullptr;  // not retained
  bool visible_ = false;
};

struct AlertRecord {
  std::string title, message;
  std::vector<std::string> buttons;
  int clickedButton = -1;  // -1 while still shown
};

class AlertCenter {
 public:
  static AlertCenter& shared();

  // The alerts shown and not yet dismissed, oldest first; the newest is on top.
  const std::vector<Ref<AlertView>>& visibleAlerts() const { return visible_; }
  AlertView* topAlert() const { return visible_.empty() ? nullptr : visible_.back().get(); }
  // Every alert shown since the last clear, with the button that closed it.
  const std::vector<AlertRecord>& history() const { return history_; }
  // Echoes every shown alert on stderr (headless runs have nobody to read it).
  void setEchoToStderr(bool echo) { echo_ = echo; }
  void clear();

 private:
  friend class AlertView;
  void add(AlertView* alert);
  void remove(AlertView* alert, int clicked);

  std::vector<Ref<AlertView>> visible_;
  std::vector<AlertView*> recorded_;  // parallel to history_, for matching dismissals
  std::vector<AlertRecord> history_;
  bool echo_ = false;
};

}  // namespace cb::app
