#include "audio/CDAudioDecoders.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace cb {
namespace {

constexpr int kMaxChannels = 2;

// Closes the file on every path out of a decoder.
class SoundFile {
 public:
  explicit SoundFile(const std::string& path) {
    std::memset(&info_, 0, sizeof info_);
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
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
  block.data.assign(static_cast<size_t>(info.frames) * bytesPerFrame, 0);
  size_t bytesRead = 0;
  if (bits == 16) {
    // Native order on this host equals the file's little-endian order.
    static_assert(std::endian::native == std::endian::little, "16-bit samples are handed over as stored");
    sf_count_t frames = sf_readf_short(file.get(), reinterpret_cast<short*>(block.data.data()), info.frames);
    bytesRead = static_cast<size_t>(std::max<sf_count_t>(frames, 0)) * bytesPerFrame;
  } else {
    sf_count_t n = sf_read_raw(file.get(), block.data.data(), static_cast<sf_count_t>(block.data.size()));
    bytesRead = static_cast<size_t>(std::max<sf_count_t>(n, 0));
    // OpenAL's 8-bit formats are unsigned.
    if (subtype == SF_FORMAT_PCM_S8) {
      for (size_t i = 0; i < bytesRead; ++i) block.data[i] ^= 0x80;
    }
  }
  block.data.resize(bytesRead);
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
  block.data.assign(static_cast<size_t>(info.frames) * bytesPerFrame, 0);
  sf_count_t frames = sf_readf_short(file.get(), reinterpret_cast<short*>(block.data.data()), info.frames);
  if (frames < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR || (frames == 0 && info.frames > 0)) {
    return std::nullopt;
  }
  // Compressed formats may announce a frame count slightly above what decodes.
  block.data.resize(static_cast<size_t>(frames) * bytesPerFrame);
  block.format = formatFor(info.channels, 16);
  block.frequency = info.samplerate;
  return block;
}

void setMixerOutputRate(double rate) { gMixerOutputRate.store(rate); }

double mixerOutputRate() { return gMixerOutputRate.load(); }

}  // namespace cb
