// Writes every stand-in resource the game loads from one manifest: sprite
// sheets (plain and "-HD"), standalone pictures, sound effects, music, the
// game's font, the string table, the bundle's values and the story stages.
// Same manifest, same bytes.
//
//   resources MANIFEST OUTPUT_DIRECTORY [--stamp FILE] [--data-sources DIR]
//
// --data-sources writes the readable sources of the generated encrypted data
// files (StaffRoll.json) into DIR, for the data-file packer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "tools/common/RGBAImage.h"
#include "tools/resources/Audio.h"
#include "tools/resources/Levels.h"
#include "tools/resources/Manifest.h"
#include "tools/resources/Painter.h"
#include "tools/resources/Sheet.h"

namespace fs = std::filesystem;
using namespace cb::resources;

namespace {

// The pixel scales written: the plain art and the "-HD" art at twice the pixels.
constexpr int kScales[] = {1, 2};

// Name of the sheet's files without extension: "Items" at scale 2 gives "Items-HD".
std::string sheetBase(const std::string& name, int scale) { return scale == 1 ? name : name + "-HD"; }

// Paints every index from first to last of each picture into its own frame, named by nameAt, then
// packs and writes the sheet at one scale; on a packing failure the error is prefixed with the
// sheet's name.
bool buildSheet(const std::string& dir, const Sheet& sheet, int scale, std::string* error) {
  cb::AutoreleasePool pool;
  std::vector<PackedFrame> frames;
  for (const Picture& p : sheet.frames) {
    for (int i = p.first; i <= p.last; ++i) {
      PackedFrame f;
      f.name = p.nameAt(i);
      f.pixels = paint(p, i, scale);
      frames.push_back(std::move(f));
    }
  }
  int w = 0, h = 0;
  if (!packFrames(frames, &w, &h, error)) {
    *error = sheet.name + ": " + *error;
    return false;
  }
  return writeSheet(dir, sheetBase(sheet.name, scale), frames, w, h, error);
}

// Writes one PNG per index, and the scale 2 copy only for pictures marked highResolution, under
// the name highResolutionName gives; stops at the first failed write.
bool buildImage(const std::string& dir, const Picture& p, std::string* error) {
  cb::AutoreleasePool pool;
  for (int i = p.first; i <= p.last; ++i) {
    for (int scale : kScales) {
      if (scale != 1 && !p.highResolution) continue;
      const Pixels px = paint(p, i, scale);
      const std::string name = scale == 1 ? p.nameAt(i) : highResolutionName(p.nameAt(i));
      if (!cb::tools::writeRGBAPNG(dir + "/" + name, px.rgba, px.width, px.height, error)) return false;
    }
  }
  return true;
}

bool writeText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  // Checked after close, so a failure while flushing counts too; error is set only when the caller
  // gave one.
  if (!out && error) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

std::string plistHeader() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n";
}

// The bundle's values, the font table and the string table, as property lists.
bool writeBundleFiles(const std::string& dir, const Manifest& m, std::string* error) {
  std::ostringstream info;
  info << plistHeader() << "\t<key>CFBundleShortVersionString</key>\n\t<string>" << xmlEscape(m.shortVersion)
       << "</string>\n</dict>\n</plist>\n";
  std::ostringstream fonts;
  fonts << plistHeader() << "\t<key>" << xmlEscape(m.fontName) << "</key>\n\t<string>" << xmlEscape(m.fontName)
        << ".ttf</string>\n</dict>\n</plist>\n";
  // English: every key is its own text but for the named ones. Sorted, so
  // that a reordered manifest writes the same file.
  std::map<std::string, std::string> texts;
  // Keys from m.strings map to themselves, then namedStrings overrides or adds: strings {"Play"}
  // with namedStrings {"Play": "Start"} gives Play = Start.
  for (const std::string& k : m.strings) texts[k] = k;
  for (const auto& [k, text] : m.namedStrings) texts[k] = text;
  std::ostringstream strings;
  strings << plistHeader();
  for (const auto& [k, text] : texts)
    strings << "\t<key>" << xmlEscape(k) << "</key>\n\t<string>" << xmlEscape(text) << "</string>\n";
  strings << "</dict>\n</plist>\n";

  std::error_code ec;
  // The font is copied first; when that fails none of the three property lists is written.
  fs::copy_file(m.fontFile, dir + "/" + m.fontName + ".ttf", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (error) *error = "cannot copy the font " + m.fontFile + ": " + ec.message();
    return false;
  }
  // Stops at the first failed write, leaving the later files unwritten.
  return writeText(dir + "/Info.plist", info.str(), error) && writeText(dir + "/Fonts.plist", fonts.str(), error) &&
         writeText(dir + "/Localizable.strings", strings.str(), error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifestPath, dir, stamp, sources;
  // Options may come anywhere; an option with no value after it is taken as a positional argument.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stamp" && i + 1 < argc) {
      stamp = argv[++i];
    } else if (a == "--data-sources" && i + 1 < argc) {
      sources = argv[++i];
    } else if (manifestPath.empty()) {
      manifestPath = a;
    } else if (dir.empty()) {
      dir = a;
    } else {
      // A third positional argument empties manifestPath so the usage message is shown.
      manifestPath.clear();
      break;
    }
  }
  if (manifestPath.empty() || dir.empty()) {
    std::fprintf(stderr, "usage: resources MANIFEST OUTPUT_DIRECTORY [--stamp FILE] [--data-sources DIR]\n");
    return 2;
  }
  std::string error;
  std::optional<Manifest> manifest = readManifest(manifestPath, &error);
  if (!manifest) {
    std::fprintf(stderr, "resources: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> rangeProblems = drawingRangeProblems(*manifest);
  for (const std::string& problem : rangeProblems) std::fprintf(stderr, "resources: %s\n", problem.c_str());
  // Every range problem is printed, then the run stops before anything is written.
  if (!rangeProblems.empty()) return 1;
  std::error_code ec;
  // A failure here is not reported itself; the jobs' writes into dir then fail and report.
  fs::create_directories(dir, ec);

  // Every job writes its own files; they run side by side.
  std::vector<std::function<bool(std::string*)>> jobs;
  // Each sheet gives one job per scale; the lambdas hold references into manifest, which lives
  // until after every thread is joined.
  for (const Sheet& s : manifest->sheets)
    for (int scale : kScales) jobs.push_back([&, scale](std::string* e) { return buildSheet(dir, s, scale, e); });
  for (const Picture& p : manifest->images) jobs.push_back([&](std::string* e) { return buildImage(dir, p, e); });
  // All sound effects share one job and stop at the first failure.
  jobs.push_back([&](std::string* e) {
    for (const Sound& s : manifest->sounds)
      if (!writeEffect(dir, s, e)) return false;
    return true;
  });
  for (const Music& m : manifest->music) jobs.push_back([&](std::string* e) { return writeMusic(dir, m, e); });
  jobs.push_back([&](std::string* e) { return writeBundleFiles(dir, *manifest, e); });
  jobs.push_back([&](std::string* e) { return writeLevels(dir, manifest->levels, e); });
  if (!sources.empty()) {
    fs::create_directories(sources, ec);
    jobs.push_back(
        [&](std::string* e) { return writeText(sources + "/StaffRoll.json", staffRollJson(manifest->staffRoll), e); });
  }

  // Between one and four threads; hardware_concurrency may return 0, which still gives one.
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::string> errors(jobs.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      // Each thread claims the next unclaimed job index from the atomic counter until none are
      // left; each job writes only its own errors slot, so no lock is needed.
      for (size_t j; (j = next++) < jobs.size();) {
        // A job that fails without a message still counts as failed.
        if (!jobs[j](&errors[j]) && errors[j].empty()) errors[j] = "failed";
      }
    });
  for (std::thread& t : threads) t.join();
  int failures = 0;
  // Errors are printed in job order, not in the order the jobs finished.
  for (const std::string& e : errors)
    if (!e.empty()) {
      std::fprintf(stderr, "resources: %s\n", e.c_str());
      ++failures;
    }
  if (failures) return 1;
  // The stamp is written last and only when every job succeeded.
  if (!stamp.empty() && !writeText(stamp, "generated from " + manifestPath + "\n", &error)) {
    std::fprintf(stderr, "resources: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
