#pragma once
// Sound: clips decoded once from the packaged resource folder, sources that
// play them, and the system that owns the output device and mixes on the
// engine's real-time clock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"

namespace engine {

// A decoded sound: interleaved 16-bit PCM, shared by every source that plays it.
class AudioClip {
 public:
  // Null with an error line when the layout is impossible (channels not 1 or 2,
  // rate not positive, sample count not a multiple of the channels).
  static std::shared_ptr<AudioClip> Create(std::string name, int sampleRate, int channels,
                                           std::vector<std::int16_t> samples);

  const std::string& name() const { return name_; }  // file name without extension, case as stored
  float length() const { return static_cast<float>(lengthSeconds()); }
  double lengthSeconds() const { return static_cast<double>(frames_) / sampleRate_; }
  int channels() const { return channels_; }
  int sampleRate() const { return sampleRate_; }
  std::int64_t frames() const { return frames_; }  // sample frames: one sample per channel
  const std::vector<std::int16_t>& pcm() const { return pcm_; }
  // Unique for the process; the mixer keys its device buffers by it.
  std::uint64_t serial() const { return serial_; }

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

 private:
  AudioClip() = default;
  std::string name_;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::vector<std::int16_t> pcm_;
  std::uint64_t serial_ = 0;
};

// One file found under a resource folder. Files that are not sounds are listed
// too, with no clip, so a sound table can tell "not a sound" from "missing".
struct AudioResource {
  std::string name;  // file name without extension, case as stored
  std::string path;  // from the resource root, without extension: "Sounds/NonLanguage/Cut"
  std::shared_ptr<AudioClip> clip;
};

// Loading from the packaged resource folder. Paths are relative to the root,
// '/'-separated and without extension; "X" finds X.wav, X.ogg or X.flac in that
// order. A path that would leave the root ("..", absolute) is refused. Clips are
// decoded once per program run and shared.
class AudioClips {
 public:
  static void SetResourceRoot(std::filesystem::path root);
  // Several roots overlay each other: a file under an earlier root hides the
  // same path under a later one (the build's generated sounds over assets/).
  static void SetResourceRoots(std::vector<std::filesystem::path> roots);
  static const std::vector<std::filesystem::path>& resourceRoots();

  // Null with an error line when refused, missing or undecodable.
  static std::shared_ptr<AudioClip> Load(std::string_view path);
  // Every file under `folder` and its subfolders, sorted by path; "" is the whole root.
  static std::vector<AudioResource> LoadAll(std::string_view folder);
  // Decodes one file by its own path, outside the resource folder (tools, tests).
  static std::shared_ptr<AudioClip> Decode(const std::filesystem::path& file);
  // Writes a clip as a 16-bit PCM WAV file (the sound tools). False with `error` set when it cannot.
  static bool SaveWav(const AudioClip& clip, const std::filesystem::path& file, std::string& error);
};

class AudioSystem;

// Plays one clip at a time. The settings are plain fields; the mixer reads them
// at every call on the source and before every mix, so a change is heard from
// the next frame on. A source that is stopped, or whose clip has ended, is at
// time 0 and not playing; a paused one keeps its time.
class AudioSource final : public Component {
 public:
  std::shared_ptr<AudioClip> clip;  // assigning a different clip stops the source
  bool playOnAwake = true;          // play when first enabled, if a clip is set
  bool loop = false;
  bool mute = false;                // a muted source keeps playing, unheard
  float volume = 1.0f;              // mixed clamped to 0..1
  float pitch = 1.0f;               // speed factor, mixed clamped to 0..3 (no reverse play)

  AudioSource() = default;
  ~AudioSource() override;

  // From the start; resumes a paused source; restarts a playing one. A stopped
  // source whose time was set starts there.
  void Play();
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying() const;
  // Play position in seconds of the clip. Setting it seeks; out of range is
  // clamped into the clip with an error line.
  float time() const;
  void SetTime(float seconds);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // The voice is made by the first Play or SetTime and given back when the
  // source is disabled or destroyed.
  int Voice();
  void ReleaseVoice();

  AudioSystem* system_ = nullptr;
  int voice_ = -1;
  bool enabledBefore_ = false;
};

enum class AudioDevice {
  Default,   // the system's default output (window runs)
  Loopback,  // mixed into memory on the engine's clock (headless runs, tests)
  Silent,    // no output; sources still keep time on the engine's clock
};

// Owns the output device and the voices. Each frame it mixes exactly the
// samples due for the frame's real (unscaled) time, so positions follow the
// engine's clock. Without a usable device it logs one error line and runs
// silent, with the same positions.
class AudioSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 150;
  static constexpr int kMixRate = 44100;

  AudioSystem(Engine& engine, AudioDevice device);
  // Loopback on a simulated clock, the default device on the wall clock.
  explicit AudioSystem(Engine& engine);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;


  AudioDevice requested() const;
  AudioDevice device() const;  // Silent after a fallback
  int voiceCount() const;      // voices in use

  // Loopback only: the mono mix since the last take (at most the last
  // kKeptMixSeconds), at kMixRate.
  static constexpr double kKeptMixSeconds = 10.0;
  std::vector<float> TakeMixedSamples();
  // Over the last `seconds` of the mix not yet taken.
  float MixPeak(double seconds) const;
  float MixRms(double seconds) const;

  void FrameStart() override;

 private:
  friend class AudioSource;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
