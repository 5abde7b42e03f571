/*
 * Asks the sound server for its sink inputs through a private PulseAudio main loop that is driven
 * by hand, and counts the streams that belong to someone else and are not corked.
 * otherAudioIsPlaying connects, waits for the context to become ready, requests the list with
 * collectStream as the callback, and passes what it gathers to countOtherPlayingStreams. One
 * deadline of kAnswerWait covers both the connect and the listing. Any failure or timeout answers
 * false, and the loop, the context and the operation are freed on every path.
 */
#include "audio/pulse/OtherAudio.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace cb::pulse {

namespace {

// A sound server answers within milliseconds; one that does not is no help.
constexpr auto kAnswerWait = std::chrono::milliseconds(500);

// collectStream fills this; done marks the end of the list so that the iteration can stop.
struct Listing {
  std::vector<ServerStream> streams;
  bool done = false;
};

// Called once for each sink input and once more with eol set. An error (eol below zero) or a null
// info also ends the listing, so a failed query finishes with whatever was gathered so far.
void collectStream(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
  auto* listing = static_cast<Listing*>(userdata);
  if (eol != 0 || !info) {
    listing->done = true;
    return;
  }
  ServerStream s;
  s.client = info->client;
  s.corked = info->corked != 0;
  // When the owner's process id is absent, processId stays empty, and the stream then counts as
  // ours only if its client index matches.
  if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) s.processId = pid;
  listing->streams.push_back(std::move(s));
}

// Runs the loop until `finished` says so or the wait is over.
template <class Finished>
bool iterateUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Finished finished) {
  while (!finished()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The 10 ms poll limit (given in microseconds) means the deadline is checked again within
    // about that long.
    if (pa_mainloop_prepare(loop, 10 * 1000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int countOtherPlayingStreams(const std::vector<ServerStream>& streams, uint32_t ownClient,
                             const std::string& ownProcessId) {
  int count = 0;
  for (const ServerStream& s : streams) {
    // Example: ownClient 5 and own pid "99", with the streams {3, corked}, {5, "42"} and {7,
    // "99"}: the first is paused, the second is our connection and the third is our process, so
    // the count is 0.
    if (s.corked || s.client == ownClient || (!s.processId.empty() && s.processId == ownProcessId)) continue;
    ++count;
  }
  return count;
}

bool otherAudioIsPlaying() {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "cinderbramble");
  bool playing = false;
  // NOAUTOSPAWN means a missing server is not started just to answer the question.
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    const bool ready = iterateUntil(loop, deadline, [&] {
      const pa_context_state_t state = pa_context_get_state(context);
      // Also stops on a failed or terminated state, so a refused connection ends at once instead
      // of waiting out the deadline.
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    // The state is checked again because iterateUntil also returns true when the connection
    // failed.
    if (ready && pa_context_get_state(context) == PA_CONTEXT_READY) {
      Listing listing;
      if (pa_operation* op = pa_context_get_sink_input_info_list(context, collectStream, &listing)) {
        if (iterateUntil(loop, deadline, [&] { return listing.done; })) {
          playing = countOtherPlayingStreams(listing.streams, pa_context_get_index(context),
                                             std::to_string(::getpid())) > 0;
        }
        // Cancelling covers a listing that timed out while still pending, so collectStream is not
        // called later with the Listing that is about to go out of scope.
        pa_operation_cancel(op);
        pa_operation_unref(op);
      }
    }
    pa_context_disconnect(context);
  }
  if (context) pa_context_unref(context);
  pa_mainloop_free(loop);
  return playing;
}

}  // namespace cb::pulse
