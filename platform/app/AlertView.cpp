/*
 * Builds alerts, queues the shown ones in the shared alert centre and records each showing
 * together with the button that later closed it. show queues an alert once for each stretch it
 * stays visible. On dismissal the alert marks itself hidden, the centre closes the matching record
 * and drops its reference, and only then is the delegate told.
 */
#include "platform/app/AlertView.h"

#include <cstdio>

namespace cb::app {

AlertView* AlertView::alertWithTitle(const std::string& title, const std::string& message,
                                     AlertViewDelegate* delegate, const std::string& cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles) {
  return createAutoreleased<AlertView>([&](AlertView* a) {
    a->title_ = title;
    a->message_ = message;
    a->delegate_ = delegate;
    // An empty cancel title adds no button, so the other titles then start at index 0.
    if (!cancelButtonTitle.empty()) a->buttons_.push_back(cancelButtonTitle);
    a->buttons_.insert(a->buttons_.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    return true;
  });
}

void AlertView::show() {
  if (visible_) return;
  visible_ = true;
  AlertCenter::shared().add(this);
}

bool AlertView::dismissWithClickedButtonIndex(int index) {
  if (!visible_ || index < 0 || index >= static_cast<int>(buttons_.size())) return false;
  // The centre's vector may hold the last reference, and this one keeps the alert alive through
  // the removal and the delegate call.
  Ref<AlertView> keep(this);
  visible_ = false;
  AlertCenter::shared().remove(this, index);
  // The delegate runs after removal, so it sees the alert as hidden and can show it or another
  // alert again.
  if (delegate_) delegate_->alertViewClickedButtonAtIndex(this, index);
  return true;
}

AlertCenter& AlertCenter::shared() {
  static AlertCenter center;
  return center;
}

void AlertCenter::add(AlertView* alert) {
  visible_.emplace_back(alert);
  history_.push_back({alert->title(), alert->message(), alert->buttonTitles(), -1});
  recorded_.push_back(alert);
  if (echo_) {
    std::fprintf(stderr, "alert: %s: %s [", alert->title().c_str(), alert->message().c_str());
    for (size_t i = 0; i < alert->buttonTitles().size(); ++i)
      std::fprintf(stderr, "%s%s", i ? ", " : "", alert->buttonTitles()[i].c_str());
    std::fprintf(stderr, "]\n");
  }
}

void AlertCenter::remove(AlertView* alert, int clicked) {
  // Searches newest first for an open record of this alert, so an alert shown twice closes its
  // latest showing. The pointer is nulled so that a later alert at the same address cannot match
  // this record.
  for (size_t i = recorded_.size(); i-- > 0;) {
    if (recorded_[i] == alert && history_[i].clickedButton < 0) {
      history_[i].clickedButton = clicked;
      recorded_[i] = nullptr;
      break;
    }
  }
  for (auto it = visible_.begin(); it != visible_.end(); ++it) {
    if (it->get() == alert) {
      visible_.erase(it);
      break;
    }
  }
}

void AlertCenter::clear() {
  // Alerts still alive elsewhere learn they are hidden, so their show can queue them again.
  for (auto& a : visible_) a->visible_ = false;
  visible_.clear();
  recorded_.clear();
  history_.clear();
}

}  // namespace cb::app
