/*
 * Reads the TOML manifest into a Manifest, checking each value's type and range as it goes. A
 * Reader keeps the first error message. Its readers leave a field at its default when the key is
 * absent, return false on a bad value and chain with &&, so reading stops at the first fault.
 * readManifest walks the sections in a fixed order and then checks that picture, sound and music
 * names are unique. Picture turns a "%d" name into its numbered sequence.
 */
#include "tools/resources/Manifest.h"

#include <cstdio>
#include <set>

#include <toml++/toml.h>

namespace cb::resources {

namespace {

// Marks a picture name as a sequence; nameAt replaces it with the index.
constexpr const char* kSequenceMark = "%d";

// Only the starting line of the node's source region is reported, not the column.
std::string where(const toml::node& node) {
  const toml::source_region& s = node.source();
  return "line " + std::to_string(s.begin.line);
}

struct Reader {
  std::string error;

  // Only the first message is kept, so the report names the earliest fault. It always returns
  // false, so it can end a && chain or a return.
  bool fail(const toml::node& node, const std::string& message) {
    if (error.empty()) error = where(node) + ": " + message;
    return false;
  }

  bool color(const toml::table& t, const char* key, Color* out) {
    const toml::node* n = t.get(key);
    // An absent key leaves *out at its default and counts as success.
    if (!n) return true;
    std::optional<std::string> s = n->value<std::string>();
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The length is checked before the string is indexed, so any other length, including empty,
    // fails here.
    if (!s || (s->size() != 7 && s->size() != 9) || (*s)[0] != '#')
      return fail(*n, std::string(key) + " must be \"#rrggbb\" or \"#rrggbbaa\"");
    uint8_t v[4] = {0, 0, 0, 255};
    // Reads the hex pairs after '#'. With 7 characters i takes 0, 2 and 4, and alpha stays 255;
    // with 9 it also reads i = 6 into alpha. "#ff8000" gives 255, 128, 0, 255.
    for (size_t i = 0; i + 1 < s->size(); i += 2) {
      int hi = hex((*s)[i + 1]), lo = hex((*s)[i + 2]);
      if (hi < 0 || lo < 0) return fail(*n, std::string(key) + " has a character that is not hexadecimal");
      v[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
    *out = Color{v[0], v[1], v[2], v[3]};
    return true;
  }

  template <typename T>
  bool number(const toml::table& t, const char* key, T* out, double low, double high) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::optional<double> v = n->value<double>();
    // Bounds are inclusive, and a value that is not a number fails with the same message as one
    // out of range.
    if (!v || *v < low || *v > high)
      return fail(*n,
                  std::string(key) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
    *out = static_cast<T>(*v);
    return true;
  }

  bool text(const toml::table& t, const char* key, std::string* out, bool required = false) {
    const toml::node* n = t.get(key);
    // A missing required key is reported at the line of the enclosing table.
    if (!n) return required ? fail(t, std::string("missing ") + key) : true;
    std::optional<std::string> s = n->value<std::string>();
    if (!s) return fail(*n, std::string(key) + " must be a string");
    *out = *s;
    return true;
  }

  bool flag(const toml::table& t, const char* key, bool* out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    std::optional<bool> b = n->value<bool>();
    if (!b) return fail(*n, std::string(key) + " must be true or false");
    *out = *b;
    return true;
  }

  bool pair(const toml::table& t, const char* key, double* a, double* b, bool required) {
    const toml::node* n = t.get(key);
    if (!n) return required ? fail(t, std::string("missing ") + key) : true;
    const toml::array* arr = n->as_array();
    // The value must be exactly two elements, both numbers; anything else fails.
    std::optional<double> x = arr && arr->size() == 2 ? (*arr)[0].value<double>() : std::nullopt;
    std::optional<double> y = arr && arr->size() == 2 ? (*arr)[1].value<double>() : std::nullopt;
    if (!x || !y) return fail(*n, std::string(key) + " must be two numbers");
    *a = *x;
    *b = *y;
    return true;
  }

  bool picture(const toml::table& t, Picture* p) {
    if (!text(t, "name", &p->name, true)) return false;
    double w = 0, h = 0;
    if (!pair(t, "size", &w, &h, true)) return false;
    // Written as a negation so that NaN fails too.
    if (!(w >= 1 && h >= 1 && w <= 2048 && h <= 2048)) return fail(t, p->name + ": size must be 1..2048 points");
    p->width = static_cast<float>(w);
    p->height = static_cast<float>(h);
    // Any name holding "%d" is a sequence and then must have a range.
    p->sequence = p->name.find(kSequenceMark) != std::string::npos;
    if (p->sequence) {
      double a = 0, b = 0;
      if (!pair(t, "range", &a, &b, true)) return false;
      // Indices are truncated: [1.5, 3.2] gives pictures 1 to 3.
      if (!(a >= 0 && b >= a && b < 1000)) return fail(t, p->name + ": range must be two indices, first <= last");
      p->first = static_cast<int>(a);
      p->last = static_cast<int>(b);
    } else if (t.get("range")) {
      return fail(t, p->name + ": a range needs %d in the name");
    }
    Look& l = p->look;
    // The optional look fields are read left to right and reading stops at the first bad one.
    // Shape and vary are checked against the known sets only after all values are read, so the
    // defaults "round" and "" pass.
    return text(t, "shape", &l.shape) && color(t, "fill", &l.fill) && color(t, "outline", &l.outline) &&
           color(t, "text_color", &l.textColor) && number(t, "outline_width", &l.outlineWidth, 0, 64) &&
           number(t, "margin", &l.margin, 0, 512) && number(t, "angle", &l.angle, -360, 360) &&
           flag(t, "stripes", &l.stripes) && text(t, "text", &l.text) && text(t, "vary", &p->vary) &&
           text(t, "draw", &l.draw) && color(t, "accent", &l.accent) && flag(t, "hd", &p->highResolution) &&
           knownShape(t, l.shape) && knownVariation(t, p->vary);
  }

  bool knownShape(const toml::table& t, const std::string& shape) {
    static const std::set<std::string> shapes = {"rect", "round", "ellipse", "diamond", "triangle", "star", "ring",
                                                 "glow", "dots",  "column",  "spike",   "ghost",    "flame"};
    return shapes.count(shape) ? true : fail(t, "unknown shape \"" + shape + "\"");
  }

  bool knownVariation(const toml::table& t, const std::string& vary) {
    static const std::set<std::string> ways = {"", "turn", "grow", "fade", "shade", "crumble"};
    return ways.count(vary) ? true : fail(t, "unknown vary \"" + vary + "\"");
  }

  bool sound(const toml::table& t, Sound* s) {
    if (!text(t, "name", &s->name, true) || !text(t, "kind", &s->kind)) return false;
    static const std::set<std::string> kinds = {"tone", "sweep", "noise", "chord"};
    // Kind stays "tone" when the key is absent.
    if (!kinds.count(s->kind)) return fail(t, s->name + ": unknown kind \"" + s->kind + "\"");
    if (!number(t, "length", &s->length, 0.05, 1.0)) return false;
    if (!number(t, "from", &s->from, 20, 10000) || !number(t, "volume", &s->volume, 0.01, 1) ||
        !number(t, "repeats", &s->repeats, 1, 16))
      return false;
    // "to" starts equal to "from", so a sound without "to" keeps one pitch.
    s->to = s->from;
    return number(t, "to", &s->to, 20, 10000);
  }

  bool music(const toml::table& t, Music* m) {
    if (!text(t, "name", &m->name, true) || !number(t, "length", &m->length, 1, 600) ||
        !number(t, "tempo", &m->tempo, 30, 300) || !text(t, "bass", &m->bass))
      return false;
    const toml::array* notes = t.get_as<toml::array>("notes");
    // A notes entry that is missing, not a list or empty fails; the note strings themselves are
    // not checked here.
    if (!notes || notes->empty()) return fail(t, m->name + ": notes must be a list of note names");
    for (const toml::node& n : *notes) {
      std::optional<std::string> s = n.value<std::string>();
      if (!s) return fail(n, m->name + ": a note must be a string");
      m->notes.push_back(*s);
    }
    return true;
  }

  bool integers(const toml::table& t, const char* key, std::vector<int>* out, int low, int high) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    const toml::array* arr = n->as_array();
    if (!arr) return fail(*n, std::string(key) + " must be a list of numbers");
    for (const toml::node& item : *arr) {
      // Only integer values pass; 2.0 or "2" fail.
      std::optional<int64_t> v = item.value<int64_t>();
      if (!v || *v < low || *v > high)
        return fail(item, std::string(key) + " holds whole numbers from " + std::to_string(low) + " to " +
                              std::to_string(high));
      // Values are appended to whatever out already holds.
      out->push_back(static_cast<int>(*v));
    }
    return true;
  }

  bool levels(const toml::table& t, LevelPlan* plan) {
    if (!number(t, "first_length", &plan->firstLength, 480, 100000) || !number(t, "growth", &plan->growth, 0, 10000) ||
        !number(t, "pillar_spacing", &plan->pillarSpacing, 100, 2000))
      return false;
    return each(t, "quest", &plan->quests, [&](const toml::table& q, LevelQuest* out) {
      // stars needs at least one entry because its size is the stage count; the failure message
      // uses the quest number read just before it.
      return number(q, "quest", &out->quest, 0, 99) && integers(q, "stars", &out->stars, 0, 200) &&
             number(q, "events", &out->events, 0, 20) && integers(q, "event_stages", &out->eventStages, 0, 99) &&
             (!out->stars.empty() || fail(q, "quest " + std::to_string(out->quest) + ": stars lists every stage"));
    });
  }

  template <typename T, typename F>
  bool each(const toml::table& root, const char* key, std::vector<T>* out, F&& parse) {
    const toml::node* n = root.get(key);
    if (!n) return true;
    const toml::array* arr = n->as_array();
    if (!arr) return fail(*n, std::string(key) + " must be a list");
    for (const toml::node& item : *arr) {
      const toml::table* t = item.as_table();
      if (!t) return fail(item, std::string("an entry of ") + key + " must be a table");
      // Each entry starts from a default T, so absent keys keep the struct defaults; the entry is
      // appended only when parse succeeds.
      T value;
      if (!parse(*t, &value)) return false;
      out->push_back(std::move(value));
    }
    return true;
  }
};

}  // namespace

std::string Picture::nameAt(int index) const {
  if (!sequence) return name;
  std::string n = name;
  // Only the first "%d" is replaced: "coin%d.png" at 3 gives "coin3.png".
  n.replace(n.find(kSequenceMark), 2, std::to_string(index));
  return n;
}

std::vector<std::string> Picture::names() const {
  std::vector<std::string> out;
  // A plain picture has first = last = 0, so it yields one name, its own.
  for (int i = first; i <= last; ++i) out.push_back(nameAt(i));
  return out;
}

std::string highResolutionName(const std::string& name) {
  // The split is at the last dot: "a.b.png" gives "a.b-HD.png", and a name with no dot just gets
  // "-HD" appended.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "-HD";
  return name.substr(0, dot) + "-HD" + name.substr(dot);
}

std::optional<Manifest> readManifest(const std::string& path, std::string* error) {
  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    // Parse errors use the same "path: line N: message" form as the checks below.
    if (error) *error = path + ": line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return std::nullopt;
  }
  Manifest m;
  Reader r;
  bool ok =
      r.text(root, "short_version", &m.shortVersion, true) && r.text(root, "gold_patterns", &m.goldPatterns, true);
  if (ok) {
    const toml::table* font = root.get_as<toml::table>("font");
    // [font] is required and must have both name and file.
    ok = font ? r.text(*font, "name", &m.fontName, true) && r.text(*font, "file", &m.fontFile, true)
              : r.fail(root, "missing [font]");
  }
  // Each sheet needs a name; its frames are pictures, read like standalone images.
  ok = ok && r.each(root, "sheet", &m.sheets, [&](const toml::table& t, Sheet* s) {
    if (!r.text(t, "name", &s->name, true) || !r.text(t, "loaded", &s->loaded)) return false;
    return r.each(t, "frames", &s->frames, [&](const toml::table& f, Picture* p) { return r.picture(f, p); });
  });
  ok = ok && r.each(root, "image", &m.images, [&](const toml::table& t, Picture* p) { return r.picture(t, p); });
  // Effects are read only from inside a [sounds] table; without that table the list stays empty.
  if (const toml::table* sounds = root.get_as<toml::table>("sounds"))
    ok = ok && r.each(*sounds, "effects", &m.sounds, [&](const toml::table& t, Sound* s) { return r.sound(t, s); });
  ok = ok && r.each(root, "music", &m.music, [&](const toml::table& t, Music* x) { return r.music(t, x); });
  // [levels] and [staff_roll] are optional; when absent they keep the header defaults.
  if (const toml::table* levels = root.get_as<toml::table>("levels"); ok && levels) ok = r.levels(*levels, &m.levels);
  if (const toml::table* roll = root.get_as<toml::table>("staff_roll"); ok && roll) {
    ok = r.text(*roll, "words", &m.staffRoll.words, true) && r.number(*roll, "cell", &m.staffRoll.cell, 4, 200) &&
         r.number(*roll, "start", &m.staffRoll.start, 0, 10000) && r.number(*roll, "base", &m.staffRoll.base, 0, 300);
  }
  if (ok) {
    const toml::table* text = root.get_as<toml::table>("text");
    if (const toml::array* strings = text ? text->get_as<toml::array>("strings") : nullptr) {
      for (const toml::node& n : *strings) {
        std::optional<std::string> s = n.value<std::string>();
        if (!s) {
          // A non-string entry stops the reading of strings; earlier entries stay in the list.
          ok = r.fail(n, "strings must hold only texts");
          break;
        }
        m.strings.push_back(*s);
      }
    }
    if (const toml::table* named = text ? text->get_as<toml::table>("named") : nullptr) {
      for (const auto& [key, value] : *named) {
        std::optional<std::string> s = value.value<std::string>();
        if (!s) {
          ok = r.fail(value, "named strings must be texts");
          break;
        }
        // Each pair holds the key and its English text.
        m.namedStrings.emplace_back(std::string(key.str()), *s);
      }
    }
  }
  // One name, one picture: the frame cache keys frames by name alone.
  if (ok) {
    // Frame, image, sound and music names share one set, so a sound and a picture with the same
    // name also clash; sheet names are not checked.
    std::set<std::string> seen;
    auto claim = [&](const std::string& name) {
      // Checking goes on after a clash, but only the first clash is reported.
      if (!seen.insert(name).second) ok = r.fail(root, "\"" + name + "\" is listed twice");
    };
    for (const Sheet& s : m.sheets)
      for (const Picture& p : s.frames)
        for (const std::string& n : p.names()) claim(n);
    for (const Picture& p : m.images)
      for (const std::string& n : p.names()) claim(n);
    for (const Sound& s : m.sounds) claim(s.name);
    for (const Music& x : m.music) claim(x.name);
  }
  if (!ok) {
    // The stored message gets the path as a prefix; parse errors above add the path the same way.
    if (error) *error = path + ": " + r.error;
    return std::nullopt;
  }
  return m;
}

}  // namespace cb::resources
