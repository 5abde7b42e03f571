// On a machine with no sound output the game says so in one line, and the
// audio libraries' own complaints (ALSA's and OpenAL's) stay off stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

std::string stderrOf(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1 >/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(NoDeviceMessage, OneLineAndNoLibraryNoise) {
  cb::test::TempDir dir;
  // ALSA with a device that is not there complains on stderr itself.
  { std::ofstream(dir.file("alsoft.conf")) << "[alsa]\ndevice = cb_no_such_pcm\n"; }
  const std::string env = "env -u ALSOFT_LOGLEVEL ALSOFT_CONF=" + dir.file("alsoft.conf") +
                          " PULSE_SERVER=unix:/nonexistent/cinderbramble-test-socket ";
  struct Row {
    const char* drivers;
  };
  const Row rows[] = {{"alsa"}, {"pulse,alsa,oss"}, {"cb-no-such-output"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.drivers);
    int status = -1;
    const std::string err = stderrOf(env + "ALSOFT_DRIVERS=" + row.drivers + " " + CB_AUDIO_START_CHILD, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "Sound is off: no audio output device was found.\n");
  }
}

}  // namespace
