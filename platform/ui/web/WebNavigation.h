// What a web view tells its delegate about a load.
#pragma once

#include <string>

namespace cb::ui {

// Values as the delegate protocol numbers them.
enum class WebNavigationType : int {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

struct WebError {
  static constexpr const char* kDomain = "WebView";
  enum Code : int {
    Cancelled = -999,
    UnsupportedURL = -1002,
    CannotLoad = -1004,
    ScriptTimedOut = 1,
    ScriptOutOfMemory = 2,
  };
  int code = 0;
  std::string description;
  std::string url;
};

}  // namespace cb::ui
