// The position of a piece of music measured on the process's wall clock: it
// runs from play to pause, jumps on a seek. Headless and in tests the wall
// clock moves with the frames, so music-timed scenes step exactly; it also
// stands in for music that could not be loaded or has no output to play on.
#pragma once

namespace cb {

class MusicClock {
 public:
  void start();
  void pause();
  void seek(double seconds);
  bool isRunning() const { return running_; }
  // Seconds since the start of the piece, unwrapped.
  double position() const;

 private:
  double base_ = 0;       // the position when it last started or was set
  double startedAt_ = 0;  // wall time of that start
  bool running_ = false;
};

}  // namespace cb
