/*
 * Builds and edits a page's document tree. parse first runs a cheap nesting pre-scan, then has the
 * gumbo parser build its own tree, then copies that tree into the node table through
 * createElement, createText, setAttribute and insertBefore, so parsed nodes and script-made nodes
 * count against the same node and byte limits. reset rebuilds a bare html/head/body page; parse
 * uses it before parsing and again on every failure. Most edits bump version_, and every treeOrder
 * walk (which textContent, elementById and elementsByTagName use) adds to walked_. innerHTML turns
 * a subtree back into markup.
 */
#include "platform/ui/web/WebDocument.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>

namespace cb::ui {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// For a tag gumbo does not know, gumbo_tag_from_original_text trims the original tag text down to
// its name, which is then lowercased.
std::string tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return lower(std::string_view(piece.data, piece.length));
}

// How deep the markup nests, roughly: start tags minus end tags, leaving out
// elements that need no end tag and what scripts, styles and comments hold.
size_t estimatedNesting(std::string_view html) {
  // These names never add depth: void elements, elements whose end tag may be left out, and any
  // name starting with '!'. So "<div><p><div>" gives 2.
  static const char* const kUnclosed[] = {"area", "base", "br",     "col",    "embed", "hr",  "img", "input",
                                          "link", "meta", "param",  "source", "track", "wbr", "p",   "li",
                                          "dt",   "dd",   "option", "td",     "th",    "tr",  "!"};
  size_t depth = 0, deepest = 0;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    ++i;
    // An unterminated comment ends the scan with the depth found so far.
    if (html.compare(i, 3, "!--") == 0) {
      size_t end = html.find("-->", i);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    const bool closing = i < html.size() && html[i] == '/';
    size_t start = closing ? i + 1 : i;
    size_t end = start;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '!')) ++end;
    // A '<' with no name after it, as in "a < b", is not a tag.
    if (end == start) continue;
    std::string name = lower(html.substr(start, end - start));
    if (closing) {
      // Every end tag lowers the depth whatever its name, and the depth never drops below zero.
      if (depth > 0) --depth;
      continue;
    }
    // Script and style bodies are skipped up to their end tag, matched without regard to case. The
    // scan resumes at that '<'. An unterminated one ends the scan.
    if (name == "script" || name == "style") {
      size_t close = html.find("</", end);
      while (close != std::string_view::npos && lower(html.substr(close + 2, name.size())) != name)
        close = html.find("</", close + 2);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    bool unclosed = false;
    for (const char* u : kUnclosed) unclosed = unclosed || name == u || name[0] == '!';
    if (!unclosed) deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

}  // namespace

// Node 0 becomes html, with head (1) and body (2) under it. The version bump makes any earlier
// layout stale.
void WebDocument::reset() {
  nodes_.clear();
  bytes_ = 0;
  ++version_;
  root_ = createElement("html");
  head_ = createElement("head");
  body_ = createElement("body");
  insertBefore(root_, head_);
  insertBefore(root_, body_);
}

bool WebDocument::parse(std::string_view html) {
  // Resetting first means a refused page leaves the empty page behind, as the header promises.
  reset();
  // The parser's time grows with the square of the nesting: deeper pages are refused.
  if (html.size() > kMaxHTMLBytes || estimatedNesting(html) > kMaxNesting) return false;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return false;
  // Drops the reset page so that the first node created, gumbo's root element, gets index 0, which
  // the code below relies on.
  nodes_.clear();
  bytes_ = 0;
  bool complete = true;
  // Depth first without recursion: deeply nested pages must not exhaust the stack.
  std::vector<std::pair<const GumboNode*, int>> stack{{output->root, -1}};
  while (!stack.empty()) {
    auto [gnode, parent] = stack.back();
    stack.pop_back();
    int id = -1;
    const GumboVector* children = nullptr;
    switch (gnode->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = gnode->v.element;
        id = createElement(tagName(element));
        if (id < 0) break;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
          auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
          setAttribute(id, attr->name, attr->value);
        }
        children = &element.children;
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: id = createText(gnode->v.text.text); break;
      default: continue;  // comments and the document type
    }
    // A node beyond the limits stops the copy, and the partial tree is replaced by the empty page
    // below.
    if (id < 0) {
      complete = false;
      break;
    }
    if (parent >= 0) insertBefore(parent, id);
    // Children go on in reverse so the first pops first; since insertBefore appends, each child
    // list keeps document order.
    if (children)
      for (unsigned i = children->length; i-- > 0;)
        stack.emplace_back(static_cast<const GumboNode*>(children->data[i]), id);
  }
  // The copied nodes hold their own std::string copies, so gumbo's output can be freed here.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (!complete || nodes_.empty()) {
    reset();
    return false;
  }
  root_ = 0;
  head_ = body_ = -1;
  // Takes the first head and the first body or frameset under html. A page lacking either falls
  // back to the empty page.
  for (int child : nodes_[0].children) {
    if (nodes_[child].tag == "head" && head_ < 0) head_ = child;
    if ((nodes_[child].tag == "body" || nodes_[child].tag == "frameset") && body_ < 0) body_ = child;
  }
  if (head_ < 0 || body_ < 0) {
    reset();
    return false;
  }
  ++version_;
  return true;
}

bool WebDocument::charge(size_t bytes) {
  // The test is written as a subtraction so the sum cannot overflow, and bytes_ never exceeds
  // kMaxBytes. With 10 bytes left, charging 10 succeeds and charging 11 fails.
  if (bytes > kMaxBytes - bytes_) return false;
  bytes_ += bytes;
  return true;
}

int WebDocument::createElement(std::string_view tag) {
  // Each node costs its tag length plus sizeof(WebNode). Nodes start detached (parent -1), and
  // their indices are not reused until reset.
  if (nodes_.size() >= kMaxNodes || !charge(tag.size() + sizeof(WebNode))) return -1;
  WebNode n;
  n.tag = lower(tag);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size() - 1);
}

int WebDocument::createText(std::string_view text) {
  if (nodes_.size() >= kMaxNodes || !charge(text.size() + sizeof(WebNode))) return -1;
  WebNode n;
  n.isText = true;
  n.text = std::string(text);
  nodes_.push_back(std::move(n));
  ++version_;
  return static_cast<int>(nodes_.size() - 1);
}

const WebNode* WebDocument::node(int id) const {
  return id >= 0 && static_cast<size_t>(id) < nodes_.size() ? &nodes_[id] : nullptr;
}

WebNode* WebDocument::mutableNode(int id) {
  return id >= 0 && static_cast<size_t>(id) < nodes_.size() ? &nodes_[id] : nullptr;
}

bool WebDocument::isAttached(int id) const {
  // Capping the steps at the table size ends the walk even if the parent links loop.
  for (size_t steps = 0; id >= 0 && steps <= nodes_.size(); ++steps) {
    if (id == root_) return true;
    id = nodes_[id].parent;
  }
  return false;
}

bool WebDocument::insertBefore(int parent, int child, int before) {
  WebNode* p = mutableNode(parent);
  WebNode* c = mutableNode(child);
  if (!p || !c || p->isText) return false;
  if (parent == child) return false;
  // Only a node with children can end up under itself.
  if (!c->children.empty())
    for (int a = parent; a >= 0; a = nodes_[a].parent)
      if (a == child) return false;
  // before must be a current child of parent and must not be the moved node itself.
  if (before >= 0 && (!node(before) || nodes_[before].parent != parent || before == child)) return false;
  // Detaching first, even within the same parent, means the node appears only once in the list. It
  // also means before is looked up after the removal.
  if (c->parent >= 0) removeChild(c->parent, child);
  auto& list = p->children;
  auto at = before >= 0 ? std::find(list.begin(), list.end(), before) : list.end();
  list.insert(at, child);
  c->parent = parent;
  ++version_;
  return true;
}

// The removed node stays in the table, detached, so indices held by scripts stay valid.
bool WebDocument::removeChild(int parent, int child) {
  WebNode* p = mutableNode(parent);
  WebNode* c = mutableNode(child);
  if (!p || !c || c->parent != parent) return false;
  p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
  c->parent = -1;
  ++version_;
  return true;
}

std::optional<std::string> WebDocument::attribute(int id, std::string_view name) const {
  const WebNode* n = node(id);
  if (!n) return std::nullopt;
  std::string key = lower(name);
  for (const auto& [k, v] : n->attributes)
    if (k == key) return v;
  return std::nullopt;
}

bool WebDocument::setAttribute(int id, std::string_view name, std::string_view value) {
  WebNode* n = mutableNode(id);
  if (!n || n->isText || name.empty()) return false;
  std::string key = lower(name);
  for (auto& [k, v] : n->attributes)
    if (k == key) {
      // A replacement charges only growth and refunds nothing: replacing "ab" with "abcd" charges
      // 2 bytes, and shrinking charges 0.
      if (value.size() > v.size() && !charge(value.size() - v.size())) return false;
      v = std::string(value);
      ++version_;
      return true;
    }
  if (!charge(key.size() + value.size())) return false;
  n->attributes.emplace_back(key, std::string(value));
  ++version_;
  return true;
}

bool WebDocument::removeAttribute(int id, std::string_view name) {
  WebNode* n = mutableNode(id);
  if (!n) return false;
  std::string key = lower(name);
  // Bytes charged for removed attributes stay charged.
  auto it = std::remove_if(n->attributes.begin(), n->attributes.end(), [&](const auto& a) { return a.first == key; });
  if (it == n->attributes.end()) return false;
  n->attributes.erase(it, n->attributes.end());
  ++version_;
  return true;
}

// Preorder walk from any node, attached or not, using an explicit stack with children pushed in
// reverse. walked_ is mutable so const lookups still add their cost.
std::vector<int> WebDocument::treeOrder(int from) const {
  std::vector<int> out;
  if (!node(from)) return out;
  std::vector<int> stack{from};
  while (!stack.empty()) {
    int id = stack.back();
    stack.pop_back();
    out.push_back(id);
    const auto& children = nodes_[id].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  walked_ += out.size();
  return out;
}

std::string WebDocument::textContent(int id) const {
  std::string out;
  for (int n : treeOrder(id))
    if (nodes_[n].isText) out += nodes_[n].text;
  return out;
}

bool WebDocument::setTextContent(int id, std::string_view text) {
  WebNode* n = mutableNode(id);
  if (!n) return false;
  if (n->isText) {
    // The full new length is charged; the old text's bytes are not returned.
    if (!charge(text.size())) return false;
    n->text = std::string(text);
    ++version_;
    return true;
  }
  while (!nodes_[id].children.empty()) removeChild(id, nodes_[id].children.back());
  if (text.empty()) return true;
  int t = createText(text);
  return t >= 0 && insertBefore(id, t);
}

int WebDocument::elementById(std::string_view wanted) const {
  // Walks from the root, so detached nodes are never found. Each call costs a full walk in
  // walked_.
  for (int n : treeOrder(root_)) {
    if (nodes_[n].isText) continue;
    for (const auto& [k, v] : nodes_[n].attributes)
      if (k == "id" && v == wanted) return n;
  }
  return -1;
}

std::vector<int> WebDocument::elementsByTagName(std::string_view tag) const {
  std::vector<int> out;
  std::string key = lower(tag);
  for (int n : treeOrder(root_))
    if (!nodes_[n].isText && (key == "*" || nodes_[n].tag == key)) out.push_back(n);
  return out;
}

int WebDocument::importNode(const WebDocument& from, int node) {
  // Copies across documents with an explicit stack. If a limit is hit, -1 is returned and the
  // copies already made stay in this table, detached.
  if (!from.node(node)) return -1;
  // Pairs of (node in `from`, parent of its copy here), without recursion.
  std::vector<std::pair<int, int>> stack{{node, -1}};
  int top = -1;
  while (!stack.empty()) {
    auto [source, parent] = stack.back();
    stack.pop_back();
    const WebNode& n = from.nodes_[source];
    int copy = n.isText ? createText(n.text) : createElement(n.tag);
    if (copy < 0) return -1;
    for (const auto& [k, v] : n.attributes)
      if (!setAttribute(copy, k, v)) return -1;
    if (parent >= 0) insertBefore(parent, copy);
    else top = copy;
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.emplace_back(*it, copy);
  }
  return top;
}

namespace {

bool isVoidElement(const std::string& tag) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* v : kVoid)
    if (tag == v) return true;
  return false;
}

// Attribute values are written inside double quotes, so only '&' and '"' are escaped there; in
// text, '&', '<' and '>' are. As text, a<b&"c" becomes a&lt;b&amp;"c".
void escapeInto(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += attribute ? "<" : "&lt;"; break;
      case '>': out += attribute ? ">" : "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

std::string WebDocument::innerHTML(int id) const {
  std::string out;
  if (!node(id)) return out;
  // Entries: a node to open, or (negative, as ~id) an element to close.
  std::vector<int> stack;
  for (auto it = nodes_[id].children.rbegin(); it != nodes_[id].children.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    int entry = stack.back();
    stack.pop_back();
    if (entry < 0) {
      out += "</" + nodes_[~entry].tag + ">";
      continue;
    }
    const WebNode& n = nodes_[entry];
    if (n.isText) {
      const WebNode* p = node(n.parent);
      // Text inside script or style is written raw, since escaping would change the code.
      bool raw = p && (p->tag == "script" || p->tag == "style");
      if (raw) out += n.text;
      else escapeInto(out, n.text, false);
      continue;
    }
    out += "<" + n.tag;
    for (const auto& [k, v] : n.attributes) {
      out += " " + k + "=\"";
      escapeInto(out, v, true);
      out += "\"";
    }
    out += ">";
    // Void elements get no end tag, and any children they hold are not written.
    if (isVoidElement(n.tag)) continue;
    // The close entry goes on before the children, so it pops after all of them. For id 3 the
    // close entry is ~3, which is -4.
    stack.push_back(~entry);
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace cb::ui
