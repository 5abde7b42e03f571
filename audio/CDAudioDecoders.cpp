#include "audio/CDAudioDecoders.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/foundation/FileReader.h"

namespace cb {
namespace {

constexpr int kMaxChannels = 2;
// OpenAL takes buffer sizes as ints.
constexpr size_t kMaxPcmBytes = static_cast<size_t>(std::numeric_limits<ALsizei>::max());
constexpr size_t kReadChunkFrames = 16384;
// The announced length sizes the first allocation up to this much only.
constexpr size_t kMaxTrustedBytes = size_t{16} << 20;

// Closes the file on every path out of a decoder.
class SoundFile {
 public:
  explicit SoundFile(const std::string& path) {
    std::memset(&info_, 0, sizeof info_);
    // Through the project's reader, so that a directory or a pipe is refused
    // before the decoder sees it; the file owns the descriptor.
    const int fd = openRegularFile(path);
    if (fd >= 0) file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
  }
  ~SoundFile() {
    if (file_) sf_close(file_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  SNDFILE* get() const { return file_; }
  const SF_INFO& info() const { return info_; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_;
};

bool isBigEndian(int format) {
  const int endian = format & SF_FORMAT_ENDMASK;
  if (endian == SF_ENDIAN_BIG) return true;
  if (endian == SF_ENDIAN_LITTLE) return false;
  if (endian == SF_ENDIAN_CPU) return std::endian::native == std::endian::big;
  // Containers whose default byte order is big-endian.
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
      return true;
    default:
      return false;
  }
}

ALenum formatFor(int channels, int bits) {
  if (bits == 16) return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
}

// Reads until the file runs out instead of trusting the frame count in its
// header, which an edited file may set to anything. `read` fills up to the
// given bytes and answers how many it wrote. Nothing when the sound grows
// beyond what a buffer can hold.
template <class Read>
std::optional<std::vector<uint8_t>> readWholeFile(sf_count_t announcedFrames, size_t bytesPerFrame, Read read) {
  std::vector<uint8_t> data;
  if (announcedFrames > 0)
    data.reserve(std::min(static_cast<uint64_t>(announcedFrames), uint64_t{kMaxTrustedBytes} / bytesPerFrame) *
                 bytesPerFrame);
  const size_t chunk = kReadChunkFrames * bytesPerFrame;
  while (true) {
    const size_t before = data.size();
    data.resize(before + chunk);
    const size_t got = read(data.data() + before, chunk);
    data.resize(before + std::min(got, chunk));
    if (data.size() > kMaxPcmBytes) return std::nullopt;
    if (got == 0) return data;
  }
}

// Whole frames of 16-bit samples, converted by the file library as needed.
std::optional<std::vector<uint8_t>> readWholeFileAsShorts(const SoundFile& file, size_t bytesPerFrame) {
  return readWholeFile(file.info().frames, bytesPerFrame, [&](uint8_t* into, size_t bytes) {
    const sf_count_t frames = sf_readf_short(file.get(), reinterpret_cast<short*>(into),
                                             static_cast<sf_count_t>(bytes / bytesPerFrame));
    return static_cast<size_t>(std::max<sf_count_t>(frames, 0)) * bytesPerFrame;
  });
}

std::atomic<double> gMixerOutputRate{0.0};

}  // namespace

std::optional<CDPcmBlock> loadAudioFileToPcm(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);  // the dot
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!ext.empty() && ext != "wav") return loadCompressedFileToPcm(path);
  return loadWavFileToPcm(path);
}

std::optional<CDPcmBlock> loadWavFileToPcm(const std::string& path) {
  SoundFile file(path);
  if (!file.get()) return std::nullopt;
  const SF_INFO& info = file.info();
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  int bits = 0;
  if (subtype == SF_FORMAT_PCM_16) bits = 16;
  if (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8) bits = 8;
  if (info.channels < 1 || info.channels > kMaxChannels || bits == 0 || isBigEndian(info.format)) {
    return std::nullopt;
  }
  if (info.frames < 0) return std::nullopt;

  CDPcmBlock block;
  const size_t bytesPerFrame = static_cast<size_t>(info.channels) * (bits / 8);
  std::optional<std::vector<uint8_t>> data;
  if (bits == 16) {
    // Native order on this host equals the file's little-endian order.
    static_assert(std::endian::native == std::endian::little, "16-bit samples are handed over as stored");
    data = readWholeFileAsShorts(file, bytesPerFrame);
  } else {
    data = readWholeFile(info.frames, bytesPerFrame, [&](uint8_t* into, size_t bytes) {
      const sf_count_t got = sf_read_raw(file.get(), into, static_cast<sf_count_t>(bytes));
      return static_cast<size_t>(std::max<sf_count_t>(got, 0));
    });
    // OpenAL's 8-bit formats are unsigned.
    if (data && subtype == SF_FORMAT_PCM_S8) {
      for (uint8_t& byte : *data) byte ^= 0x80;
    }
  }
  if (!data) return std::nullopt;
  block.data = std::move(*data);
  block.format = formatFor(info.channels, bits);
  block.frequency = info.samplerate;
  return block;
}

std::optional<CDPcmBlock> loadCompressedFileToPcm(const std::string& path) {
  SoundFile file(path);
  if (!file.get()) return std::nullopt;
  const SF_INFO& info = file.info();
  if (info.channels < 1 || info.channels > kMaxChannels || info.frames < 0) return std::nullopt;

  CDPcmBlock block;
  const size_t bytesPerFrame = 2 * static_cast<size_t>(info.channels);
  // Compressed formats may announce a frame count slightly above what decodes.
  std::optional<std::vector<uint8_t>> data = readWholeFileAsShorts(file, bytesPerFrame);
  if (!data || sf_error(file.get()) != SF_ERR_NO_ERROR || (data->empty() && info.frames > 0)) return std::nullopt;
  block.data = std::move(*data);
  block.format = formatFor(info.channels, 16);
  block.frequency = info.samplerate;
  return block;
}

void setMixerOutputRate(double rate) { gMixerOutputRate.store(rate); }

double mixerOutputRate() { return gMixerOutputRate.load(); }

}  // namespace cb
