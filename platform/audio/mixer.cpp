// The audio system and its voices, on OpenAL Soft. A voice is an OpenAL source
// when a device is open, or a virtual playhead on the engine's clock when not
// (silent device, or the device ran out of sources); both keep the same state.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/audio/audio.h"
#include "platform/core/core.h"

namespace engine {
namespace {

enum class VoiceState { Stopped, Playing, Paused };

float Gain(const AudioSource& s) {
  if (s.mute || !(s.volume > 0.0f)) return 0.0f;  // also NaN
  return std::min(s.volume, 1.0f);
}

float Pitch(const AudioSource& s) {
  // The negated test also turns NaN into 0; a virtual voice at pitch 0 stays Playing but its
  // playhead stands still.
  if (!(s.pitch > 0.0f)) return 0.0f;
  return std::min(s.pitch, 3.0f);
}

bool Playable(const std::shared_ptr<AudioClip>& clip) { return clip && clip->frames() > 0; }

}  // namespace

// Voices are named by their index in `voices`. A call that reads or changes playback first makes
// this context current, then runs Sync, so it decides on the source's present fields and the
// device's present state.
struct AudioSystem::Impl {
  struct Voice {
    const AudioSource* owner = nullptr;  // null: a free slot
    std::shared_ptr<AudioClip> clip;     // the clip the voice holds
    ALuint source = 0;                   // 0: virtual
    VoiceState state = VoiceState::Stopped;
    double position = 0;  // seconds: the virtual playhead, or where a stopped device voice starts
    float gain = -1, pitch = -1;  // last values given to the device
    // Like the -1 in gain and pitch, a value no source can yield, so the first Sync sends all
    // three to the device.
    int looping = -1;
  };
  struct Buffer {
    std::weak_ptr<AudioClip> clip;
    ALuint id = 0;
  };

  Engine& engine;
  AudioDevice requested;
  // Stays Silent until a device is open and its context current, so after a failed open it differs
  // from `requested`.
  AudioDevice device = AudioDevice::Silent;
  ALCdevice* alDevice = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  LPALGETSOURCEI64VSOFT getSourcei64v = nullptr;  // exact, fractional play positions
  LPALSOURCEDSOFT sourced = nullptr;

  std::vector<Voice> voices;
  std::vector<int> freeVoices;
  int used = 0;
  bool reportedNoSources = false;
  std::unordered_map<std::uint64_t, Buffer> buffers;
  std::size_t purgeAt = 32;

  double lastTime = 0;             // the engine's real time at the last advance
  std::int64_t mixedFrames = 0;    // frames mixed since real time 0
  std::vector<float> mix;

  Impl(Engine& e, AudioDevice want) : engine(e), requested(want) {
    lastTime = engine.time().unscaledTime;
    // Counting starts at the engine's present time, so a system made late doesn't render all the
    // time before it at its first frame.
    mixedFrames = std::llround(lastTime * kMixRate);
    if (want == AudioDevice::Silent) {
      Log::Info("Audio: silent device");
      return;
    }
    std::string failure = want == AudioDevice::Loopback ? OpenLoopback() : OpenDefault();
    if (failure.empty() && !alcMakeContextCurrent(context)) failure = "the audio context can't be made current";
    if (!failure.empty()) {
      // A failed open may leave a device without a context, or both; Close handles either and
      // leaves `context` null, which makes later voices virtual.
      Close();
      Log::Error("Audio: " + failure + "; sound is off and sources keep time on the engine's clock");
      return;
    }
    device = want;
    alDistanceModel(AL_NONE);  // every sound is heard as played, wherever its object is
    // Extension queries and the distance model act on the current context, so they come after it
    // is made current. Without the extension both pointers stay null, and Time and SeekDevice use
    // the float calls.
    if (alIsExtensionPresent("AL_SOFT_source_latency")) {
      getSourcei64v = reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
      sourced = reinterpret_cast<LPALSOURCEDSOFT>(alGetProcAddress("alSourcedSOFT"));
    }
  }

  ~Impl() {
    Use();
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source.
    for (Voice& v : voices)
      if (v.source) alDeleteSources(1, &v.source);
    for (auto& [serial, b] : buffers) alDeleteBuffers(1, &b.id);
    Close();
  }

  std::string OpenLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return "the loopback device is not available";
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !renderSamples) return "the loopback device is not available";
    alDevice = open(nullptr);
    if (!alDevice) return "the loopback device can't be opened";
    if (!supported(alDevice, kMixRate, ALC_MONO_SOFT, ALC_FLOAT_SOFT)) return "the loopback device can't mix mono floats";
    // Mono float without limiter or HRTF: the mix is the plain sum of the voices.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, kMixRate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_HRTF_SOFT, ALC_FALSE, 0};
    context = alcCreateContext(alDevice, attrs);
    return context ? "" : "the loopback context can't be created";
  }

  std::string OpenDefault() {
    alDevice = alcOpenDevice(nullptr);
    if (!alDevice) return "no audio output device";
    context = alcCreateContext(alDevice, nullptr);
    return context ? "" : "the audio context can't be created";
  }

  void Close() {
    if (context) {
      // Only this system's own context is unset; another engine's stays current. The context must
      // be destroyed before its device is closed.
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
      context = nullptr;
    }
    if (alDevice) alcCloseDevice(alDevice);
    alDevice = nullptr;
  }

  // Engines may overlap (a tool inside a test); each call runs on its own context.
  void Use() const {
    if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  // ------------------------------------------------------------ voices

  int Acquire(const AudioSource& owner) {
    Use();
    int id;
    if (!freeVoices.empty()) {
      id = freeVoices.back();
      freeVoices.pop_back();
    } else {
      id = static_cast<int>(voices.size());
      voices.emplace_back();
    }
    // Taken only after emplace_back, which may move the voices and leave earlier references
    // dangling.
    Voice& v = voices[static_cast<std::size_t>(id)];
    v = Voice{};
    // The voice reads its owner's fields through this pointer at each Sync, so the owner must
    // release the voice before it goes; its destructor does.
    v.owner = &owner;
    ++used;
    if (context) {
      // Clears any older error, so the check below sees only the outcome of alGenSources.
      alGetError();
      alGenSources(1, &v.source);
      if (alGetError() != AL_NO_ERROR) {
        v.source = 0;
        if (!reportedNoSources)
          Log::Error("Audio: the device has no more voices; further sources play unheard");
        reportedNoSources = true;
      } else {
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(v.source, AL_POSITION, 0, 0, 0);
      }
    }
    return id;
  }

  void Release(int id) {
    Use();
    Voice& v = voices[static_cast<std::size_t>(id)];
    if (v.source) {
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      alDeleteSources(1, &v.source);
    }
    // Drops the voice's share of the clip and nulls the owner, which makes Advance pass over the
    // slot. The id may go to another source at the next Acquire, so the caller must forget it.
    v = Voice{};
    freeVoices.push_back(id);
    --used;
  }

  // Gives the clip's device buffer, uploading it at first use; voices playing the same clip share
  // one. Returns 0 when the device refuses it, and the next voice to ask tries again.
  ALuint BufferFor(const std::shared_ptr<AudioClip>& clip) {
    if (auto it = buffers.find(clip->serial()); it != buffers.end()) return it->second.id;
    if (buffers.size() >= purgeAt) {
      // A clip nobody holds any more is held by no voice either: its buffer is free.
      for (auto it = buffers.begin(); it != buffers.end();) {
        if (it->second.clip.expired()) {
          alDeleteBuffers(1, &it->second.id);
          it = buffers.erase(it);
        } else {
          ++it;
        }
      }
      // The next sweep waits until the table has doubled, so sweeps stay rare: 27 buffers left
      // give 54, while 10 left give the minimum of 32.
      purgeAt = std::max<std::size_t>(32, buffers.size() * 2);
    }
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() == AL_NO_ERROR) {
      alBufferData(id, clip->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, clip->pcm().data(),
                   static_cast<ALsizei>(clip->pcm().size() * sizeof(std::int16_t)), clip->sampleRate());
      if (alGetError() == AL_NO_ERROR) {
        buffers[clip->serial()] = Buffer{clip, id};
        return id;
      }
      alDeleteBuffers(1, &id);
    }
    Log::Error("Audio: clip '" + clip->name() + "' can't be given to the device; it plays unheard");
    return 0;
  }

  // Brings the voice in line with its source's fields and the device's state.
  Voice& Sync(int id) {
    Voice& v = voices[static_cast<std::size_t>(id)];
    const AudioSource& o = *v.owner;
    // Assigning another clip to the source takes effect here, at the next call or frame: playback
    // stops and the playhead returns to the start. A new voice also gets its first clip this way.
    if (o.clip != v.clip) {
      v.clip = o.clip;
      v.state = VoiceState::Stopped;
      v.position = 0;
      if (v.source) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        if (Playable(v.clip)) {
          if (const ALuint buffer = BufferFor(v.clip)) {
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
          } else {
            // Without a buffer the voice turns virtual, and stays so until it is released, even if
            // a later clip could be uploaded.
            alDeleteSources(1, &v.source);
            v.source = 0;
          }
        }
      }
    }
    // A virtual voice has no device state to read; its own `state` and `position` are the truth.
    if (!v.source) return v;
    if (const float g = Gain(o); g != v.gain) alSourcef(v.source, AL_GAIN, v.gain = g);
    if (const float p = Pitch(o); p != v.pitch) alSourcef(v.source, AL_PITCH, v.pitch = p);
    if (const int l = o.loop ? 1 : 0; l != v.looping) alSourcei(v.source, AL_LOOPING, v.looping = l);
    ALint st = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &st);
    const VoiceState now = st == AL_PLAYING ? VoiceState::Playing
                           : st == AL_PAUSED ? VoiceState::Paused
                                             : VoiceState::Stopped;
    // Stop and a clip change set `state` themselves, so this mismatch means the device ran out of
    // samples. A voice already stopped keeps its position, which may be a start chosen through
    // SetTime.
    if (now == VoiceState::Stopped && v.state != VoiceState::Stopped) v.position = 0;  // the clip ended
    v.state = now;
    return v;
  }

  void SeekDevice(const Voice& v, double seconds) {
    // A float is too coarse for long clips: near 600 s its steps are about 0.00006 s, roughly 3
    // samples at 48000 Hz.
    if (sourced) sourced(v.source, AL_SEC_OFFSET, seconds);
    else alSourcef(v.source, AL_SEC_OFFSET, static_cast<float>(seconds));
  }

  void Play(int id) {
    Use();
    Voice& v = Sync(id);
    if (!Playable(v.clip)) return;
    if (v.state == VoiceState::Paused) return UnPause(id);
    // Playing again while playing restarts the clip; a stopped voice starts where SetTime left it,
    // or at 0.
    const double start = v.state == VoiceState::Playing ? 0.0 : v.position;
    if (v.source) {
      alSourceStop(v.source);
      SeekDevice(v, start);  // a stopped source takes its offset at the next play
      alSourcePlay(v.source);
      v.position = 0;
    } else {
      v.position = start;
    }
    v.state = VoiceState::Playing;
  }

  void Pause(int id) {
    Use();
    Voice& v = Sync(id);
    // Sync has just run, so a clip that ended since the last call counts as stopped and can't be
    // paused.
    if (v.state != VoiceState::Playing) return;
    if (v.source) alSourcePause(v.source);
    v.state = VoiceState::Paused;
  }

  void UnPause(int id) {
    Use();
    Voice& v = Sync(id);
    if (v.state != VoiceState::Paused) return;
    if (v.source) alSourcePlay(v.source);
    v.state = VoiceState::Playing;
  }

  void Stop(int id) {
    Use();
    Voice& v = Sync(id);
    if (v.source) alSourceStop(v.source);
    v.state = VoiceState::Stopped;
    // Also discards a start position set while the voice was stopped.
    v.position = 0;
  }

  bool IsPlaying(int id) {
    Use();
    return Sync(id).state == VoiceState::Playing;
  }

  double Time(int id) {
    Use();
    Voice& v = Sync(id);
    // OpenAL reports offset 0 for a stopped source, so a start waiting for Play is read from
    // `position`.
    if (!v.source || v.state == VoiceState::Stopped) return v.position;
    if (getSourcei64v) {
      ALint64SOFT values[2] = {0, 0};  // 32.32 fixed-point sample offset, latency
      getSourcei64v(v.source, AL_SAMPLE_OFFSET_LATENCY_SOFT, values);
      // Dividing by 2^32 restores the fraction: 6442450944 is sample 1.5, or 0.00003125 s at 48000
      // Hz.
      return static_cast<double>(values[0]) / 4294967296.0 / v.clip->sampleRate();
    }
    ALfloat seconds = 0;
    alGetSourcef(v.source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }

  void SetTime(int id, double seconds) {
    Use();
    Voice& v = Sync(id);
    if (!Playable(v.clip)) return;
    // The start of the last frame, not the clip's end: 48000 frames at 48000 Hz allow up to
    // 47999/48000 s, so asking for 1.0 s is clamped.
    const double last = static_cast<double>(v.clip->frames() - 1) / v.clip->sampleRate();
    if (!(seconds >= 0.0 && seconds <= last)) {
      Log::Error("Audio source time " + std::to_string(seconds) + " is outside clip '" + v.clip->name() +
                 "' of " + std::to_string(v.clip->lengthSeconds()) + " s; clamped");
      seconds = seconds > last ? last : 0.0;  // NaN goes to the start
    }
    // A stopped device voice only remembers the time; Play hands it over.
    if (v.source && v.state != VoiceState::Stopped) SeekDevice(v, seconds);
    else v.position = seconds;
  }

  // ------------------------------------------------------------ the frame

  void Advance() {
    Use();
    const double now = engine.time().unscaledTime;
    const double dt = std::max(0.0, now - lastTime);
    lastTime = now;
    for (std::size_t i = 0; i < voices.size(); ++i) {
      if (!voices[i].owner) continue;
      // Syncing device voices too brings volume, pitch, loop and clip changes to the device before
      // the loopback mix is rendered below.
      Voice& v = Sync(static_cast<int>(i));
      if (v.source || v.state != VoiceState::Playing) continue;
      const double length = v.clip->lengthSeconds();
      v.position += dt * Pitch(*v.owner);
      if (v.position >= length) {
        if (v.owner->loop) {
          // Keeps the overshoot, so loops don't drift, and copes with a step longer than the clip:
          // in a 2 s clip, 1.9 s plus 0.25 s gives 0.15 s.
          v.position = std::fmod(v.position, length);
        } else {
          v.state = VoiceState::Stopped;
          v.position = 0;
        }
      }
    }
    if (device != AudioDevice::Loopback) return;
    // Frames are counted from the total time, not from dt, so rounding never adds up. At 48000 Hz
    // with frames of 1/70 s the totals are 686, 1371 and 2057, giving blocks of 686, 685 and 686.
    const std::int64_t due = std::llround(now * kMixRate);
    if (due > mixedFrames) {
      const std::size_t keep = KeptFrames();
      // Trimming waits until twice the kept length has gathered, so the samples aren't shifted
      // down every frame.
      if (mix.size() > 2 * keep) mix.erase(mix.begin(), mix.end() - static_cast<std::ptrdiff_t>(keep));
      const std::size_t at = mix.size();
      mix.resize(at + static_cast<std::size_t>(due - mixedFrames));
      renderSamples(alDevice, mix.data() + at, static_cast<ALCsizei>(due - mixedFrames));
      mixedFrames = due;
    }
  }

  static std::size_t KeptFrames() { return static_cast<std::size_t>(kKeptMixSeconds * kMixRate); }

  // The newest samples, limited to what is there and to the kept length; a negative time gives
  // none. The pointer goes into `mix` and holds only until `mix` next changes.
  std::pair<const float*, std::size_t> Tail(double seconds) const {
    const auto want = static_cast<std::size_t>(std::max(0.0, seconds) * kMixRate + 0.5);
    const std::size_t n = std::min({want, mix.size(), KeptFrames()});
    return {mix.data() + (mix.size() - n), n};
  }
};

// ---------------------------------------------------------------- AudioSystem

AudioSystem::AudioSystem(Engine& engine, AudioDevice device) : impl_(std::make_unique<Impl>(engine, device)) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
AudioSystem::~AudioSystem() = default;

namespace {
AudioDevice DeviceForClock(Engine& engine) {
  // With a simulated clock the mix is rendered by Advance for exactly the engine's elapsed time,
  // rather than by hardware running at its own pace.
  return dynamic_cast<SimulatedClock*>(&engine.clock()) ? AudioDevice::Loopback : AudioDevice::Default;
}
}  // namespace

AudioSystem::AudioSystem(Engine& engine) : AudioSystem(engine, DeviceForClock(engine)) {}

AudioDevice AudioSystem::requested() const { return impl_->requested; }
AudioDevice AudioSystem::device() const { return impl_->device; }
// Virtual voices count too.
int AudioSystem::voiceCount() const { return impl_->used; }

std::vector<float> AudioSystem::TakeMixedSamples() {
  auto& mix = impl_->mix;
  const std::size_t keep = Impl::KeptFrames();
  if (mix.size() > keep) mix.erase(mix.begin(), mix.end() - static_cast<std::ptrdiff_t>(keep));
  // Leaves the mix empty, so MixPeak and MixRms give 0 until the next frames are rendered.
  return std::exchange(mix, {});
}

float AudioSystem::MixPeak(double seconds) const {
  auto [p, n] = impl_->Tail(seconds);
  float peak = 0;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(p[i]));
  return peak;
}

float AudioSystem::MixRms(double seconds) const {
  auto [p, n] = impl_->Tail(seconds);
  // Avoids dividing by zero. For samples 0.6 and -0.8 the squares sum to 1.0, so the result is the
  // root of 0.5, about 0.707, where MixPeak gives 0.8.
  if (n == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(p[i]) * p[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

void AudioSystem::FrameStart() { impl_->Advance(); }

// ---------------------------------------------------------------- AudioSource

AudioSource::~AudioSource() { ReleaseVoice(); }

// Takes a voice at first need and returns -1 while the source is disabled. `system_` is set only
// here, so other methods test `voice_` before using it.
int AudioSource::Voice() {
  if (voice_ < 0 && isActiveAndEnabled()) {
    system_ = &engine().System<AudioSystem>();
    voice_ = system_->impl_->Acquire(*this);
  }
  return voice_;
}

// May run several times, from disabling, destroying and the destructor; after the first, `voice_`
// is -1 and nothing happens.
void AudioSource::ReleaseVoice() {
  if (voice_ >= 0) system_->impl_->Release(voice_);
  voice_ = -1;
}

void AudioSource::Play() {
  if (Voice() < 0) {
    Log::Info("Audio source on '" + gameObject().name() + "' can't play while it is disabled");
    return;
  }
  system_->impl_->Play(voice_);
}

void AudioSource::Pause() {
  if (voice_ >= 0) system_->impl_->Pause(voice_);
}

void AudioSource::UnPause() {
  if (voice_ >= 0) system_->impl_->UnPause(voice_);
}

void AudioSource::Stop() {
  if (voice_ >= 0) system_->impl_->Stop(voice_);
}

bool AudioSource::isPlaying() const { return voice_ >= 0 && system_->impl_->IsPlaying(voice_); }

float AudioSource::time() const { return voice_ >= 0 ? static_cast<float>(system_->impl_->Time(voice_)) : 0.0f; }

void AudioSource::SetTime(float seconds) {
  // Takes a voice if there is none, so a start set before the first Play is kept. On a disabled
  // source the call does nothing.
  if (Voice() >= 0) system_->impl_->SetTime(voice_, seconds);
}

void AudioSource::OnEnable() {
  // Only the first enabling can start the clip; enabling again later stays silent until Play is
  // called.
  if (enabledBefore_) return;
  enabledBefore_ = true;
  if (playOnAwake && clip) Play();
}

// The playhead and a paused state go with the voice, so a source enabled again starts afresh.
void AudioSource::OnDisable() { ReleaseVoice(); }
void AudioSource::OnDestroy() { ReleaseVoice(); }

}  // namespace engine
