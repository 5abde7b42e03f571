// levelcheck DIR: checks every story level file of a resource directory and
// names each rule a file breaks. Exit 0 when all pass, 1 otherwise, 2 on bad
// arguments.
#include <cstdio>
#include <cstring>

#include "tools/levelcheck/LevelRules.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: levelcheck RESOURCE_DIR\n");
    return argc == 2 ? 0 : 2;
  }
  const std::vector<std::string> broken = cb::levelcheck::checkLevelDirectory(argv[1]);
  for (const std::string& line : broken) std::printf("%s\n", line.c_str());
  if (!broken.empty()) {
    std::printf("%zu broken rules\n", broken.size());
    return 1;
  }
  std::printf("%u level files pass\n", cb::levelcheck::kQuests * cb::levelcheck::kStages);
  return 0;
}
