// A page's document: the tree the HTML parser builds, changed by the page's
// scripts, read by layout. Nodes live in one table and are named by index,
// which is what scripts hold; detached nodes stay until the page goes.
// Size is bounded: a page cannot grow the tree without limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cb::ui {

struct WebNode {
  bool isText = false;
  std::string tag;  // lower case; "" for text
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // text nodes only
  int parent = -1;
  std::vector<int> children;
};

class WebDocument {
 public:
  static constexpr size_t kMaxNodes = 50000;
  static constexpr size_t kMaxBytes = 16u << 20;  // text and attributes together
  static constexpr size_t kMaxHTMLBytes = 2u << 20;
  static constexpr size_t kMaxNesting = 1000;

  // Parses a whole page (always gives html, head and body). False when the
  // text is beyond the limits; the tree then holds an empty page.
  bool parse(std::string_view html);

  int root() const { return root_; }
  int head() const { return head_; }
  int body() const { return body_; }

  // -1 when the limits are reached.
  int createElement(std::string_view tag);
  int createText(std::string_view text);

  const WebNode* node(int id) const;
  size_t nodeCount() const { return nodes_.size(); }
  // Whether the node hangs from the root.
  bool isAttached(int id) const;

  // Moves `child` under `parent`, before `before` (-1: at the end). False for
  // text parents, unknown nodes, and moves that would make a cycle.
  bool insertBefore(int parent, int child, int before = -1);
  bool removeChild(int parent, int child);

  std::optional<std::string> attribute(int id, std::string_view name) const;
  bool setAttribute(int id, std::string_view name, std::string_view value);
  bool removeAttribute(int id, std::string_view name);

  std::string textContent(int id) const;
  bool setTextContent(int id, std::string_view text);

  // The first attached element with the id, in tree order; -1 when none.
  int elementById(std::string_view id) const;
  // Attached elements with the tag ("*": all), in tree order.
  std::vector<int> elementsByTagName(std::string_view tag) const;
  // Attached nodes in tree order (a node before its children).
  std::vector<int> treeOrder(int from) const;
  // Nodes visited by tree walks so far: the work walks have cost.
  uint64_t nodesWalked() const { return walked_; }

  // A deep copy of `node` of `from` (a node of another document), detached;
  // -1 when the limits are reached.
  int importNode(const WebDocument& from, int node);
  // The markup of a node's children.
  std::string innerHTML(int id) const;

  // Grows with every change, so a layout knows when it is stale.
  uint64_t version() const { return version_; }

 private:
  WebNode* mutableNode(int id);
  bool charge(size_t bytes);
  void reset();

  std::vector<WebNode> nodes_;
  int root_ = -1, head_ = -1, body_ = -1;
  size_t bytes_ = 0;
  uint64_t version_ = 0;
  mutable uint64_t walked_ = 0;
};

}  // namespace cb::ui
