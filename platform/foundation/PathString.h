// Path pieces of string paths, by the platform's string-path rules: the
// extension is what follows the last dot of the last component (a leading
// dot is not one).
#pragma once

#include <string>

namespace cb::path {

inline std::string lastPathComponent(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

inline std::string deletingLastPathComponent(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

inline size_t extensionDot(const std::string& p) {
  size_t slash = p.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || dot <= start) return std::string::npos;
  return dot;
}

inline std::string pathExtension(const std::string& p) {
  size_t dot = extensionDot(p);
  return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

inline std::string deletingPathExtension(const std::string& p) {
  size_t dot = extensionDot(p);
  return dot == std::string::npos ? p : p.substr(0, dot);
}

inline std::string appendingPathExtension(const std::string& p, const std::string& ext) {
  return ext.empty() ? p : p + "." + ext;
}

inline std::string appendingPathComponent(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace cb::path
