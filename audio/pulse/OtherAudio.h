// Whether other programs are playing sound, asked of the sound server
// (PulseAudio, or PipeWire speaking its protocol).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::pulse {

// One playing or paused stream of the server, as far as the question needs.
struct ServerStream {
  uint32_t client = 0;       // the server's client index
  std::string processId;     // "application.process.id" of the owner, may be empty
  bool corked = false;       // paused by its owner
};

// Streams that play for someone else: not paused, and neither ours (our
// connection) nor our process's (our own OpenAL output is a client too).
int countOtherPlayingStreams(const std::vector<ServerStream>& streams, uint32_t ownClient,
                             const std::string& ownProcessId);

// Asks the server; no server (or none answering within the wait) means no.
bool otherAudioIsPlaying();

}  // namespace cb::pulse
