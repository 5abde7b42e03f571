// JSON codec benchmark: the decoder and the serializer beside nlohmann-json
// on the same generated documents (about 10 KB and 1 MB). One line per
// document and library: median milliseconds of the main thread's CPU time
// to parse and to write, and MB/s.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Object.h"
#include "social/JSONDecoder.h"
#include "social/JSONSerializer.h"

namespace {

// A document like the ones the game's services exchange: records of keys
// that repeat, strings, integers, doubles, booleans and nulls.
std::string makeDocument(size_t targetBytes) {
  std::string s = "{\"version\":3,\"items\":[";
  for (size_t i = 0; s.size() < targetBytes; ++i) {
    if (i) s += ",";
    char item[400];
    std::snprintf(
        item, sizeof(item),
        "{\"id\":%zu,\"name\":\"item %zu \\u00e9\\\"q\\\"\",\"score\":%.6f,\"tags\":[\"red\",\"ice\",\"forest\"],"
        "\"active\":%s,\"parent\":null,\"pos\":{\"x\":%zu,\"y\":-%zu}}",
        i, i, static_cast<double>(i) * 1.37, i % 2 ? "true" : "false", i * 3, i * 7);
    s += item;
  }
  return s + "]}";
}

// The calling thread's CPU time in milliseconds: a busy machine does not
// inflate it by taking the core away.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double medianMs(int repeats, const std::function<void()>& run) {
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    cb::AutoreleasePool pool;
    const double start = threadCpuMs();
    run();
    times.push_back(threadCpuMs() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void report(const char* doc, const char* lib, const char* what, size_t bytes, double ms) {
  std::printf("%-6s %-8s %-6s %9.3f ms %9.1f MB/s\n", doc, lib, what, ms,
              (static_cast<double>(bytes) / 1e6) / (ms / 1e3));
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) {
      repeats = std::atoi(argv[++i]);
    } else {
      std::printf(
          "cinderbramble-bench-json [--repeats N]\n"
          "  parses and writes a 10 KB and a 1 MB document with the game's JSON codec and with\n"
          "  nlohmann-json; prints the median time of N runs (default 2000 and 30) and MB/s.\n");
      return std::strcmp(argv[i], "--help") ? 2 : 0;
    }
  }
  cb::AutoreleasePool pool;
  struct Doc {
    const char* name;
    size_t bytes;
    int repeats;
  } docs[] = {{"10KB", 10 * 1024, repeats ? repeats : 2000}, {"1MB", 1024 * 1024, repeats ? repeats : 30}};
  for (const Doc& d : docs) {
    const std::string text = makeDocument(d.bytes);
    cb::JSONDecoder decoder;
    cb::Object* parsed = nullptr;
    size_t sink = 0;
    const double ours = medianMs(d.repeats, [&] {
      cb::Object* o = decoder.objectWithUTF8String(text.data(), text.size());
      sink += o != nullptr;
    });
    const double theirs = medianMs(d.repeats, [&] {
      nlohmann::json j = nlohmann::json::parse(text);
      sink += j.size();
    });
    report(d.name, "codec", "parse", text.size(), ours);
    report(d.name, "nlohmann", "parse", text.size(), theirs);
    parsed = cb::Ref<cb::Object>(decoder.objectWithUTF8String(text.data(), text.size())).detach();
    const nlohmann::json tree = nlohmann::json::parse(text);
    const double oursWrite = medianMs(d.repeats, [&] {
      cb::String* s = cb::JSONString(parsed);
      sink += s ? s->str().size() : 0;
    });
    const double theirsWrite = medianMs(d.repeats, [&] { sink += tree.dump().size(); });
    report(d.name, "codec", "write", text.size(), oursWrite);
    report(d.name, "nlohmann", "write", text.size(), theirsWrite);
    parsed->release();
    if (sink == 0) std::printf("(nothing parsed)\n");
  }
  return 0;
}
