#pragma once
// The framework's audio layer. Game code plays sounds by name in one of three
// stream groups; each group keeps a pool of sources on one scene object. The
// layer scales and mutes groups for the player's settings, pauses and releases
// everything, reserves a source for a timed list of sounds and cross-fades the
// music. All of its state lives for one program run.
//
//   AudioController::PlayMusic("music_runner");
//   AudioController::PlaySound("Cut");
//   AudioController::PlaySound({"LevelComplete", "||0.5", "getSatrs"}, 0.1f);
//   AudioController::Release();  // the level is over
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace Prototype::AudioCore {

enum class StreamGroup : std::int32_t {
  FX = 0,     // short effects, as many at once as overlap
  Voice = 1,  // spoken lines, one at a time
  Music = 2,  // one at a time, follows the music settings
};
// "FX", "Voice" or "Music".
std::string_view StreamGroupName(StreamGroup group);

using ClipRef = std::shared_ptr<engine::AudioClip>;
using SourceRef = engine::Ref<engine::AudioSource>;
using SourceList = std::vector<SourceRef>;
using SequenceList = std::vector<engine::Sequence>;

// The one entry point through which the game plays sound. Static only.
class AudioController {
 public:
  AudioController() = delete;

  // A list entry starting with this is a pause of the seconds written after it: "||1.5".
  static constexpr std::string_view PAUSE = "||";
  // Raised by Pause once the layer is paused (true) or resumed (false).
  static inline engine::Event<bool> OnPause;

  // ---- audio state, per program run
  // Groups that play one sound at a time on one source; a new sound takes it over.
  static inline engine::RunStatic<std::vector<StreamGroup>> singleStream{
      std::vector<StreamGroup>{StreamGroup::Voice, StreamGroup::Music}};
  // Groups that follow the music switch and volume; the others follow the sounds ones.
  static inline engine::RunStatic<std::vector<StreamGroup>> musicLikeStreams{
      std::vector<StreamGroup>{StreamGroup::Music}};
  // Volume factor of a group for sounds started without a volume of their own.
  static inline engine::RunStatic<std::map<StreamGroup, float>> groupVolume{std::map<StreamGroup, float>{
      {StreamGroup::FX, 0.8f}, {StreamGroup::Voice, 1.0f}, {StreamGroup::Music, 0.8f}}};
  // Each group's lists are there from the start of a run, so a release in the middle of one makes none.
  static inline engine::RunStatic<std::map<StreamGroup, SourceList>> streams{
      std::map<StreamGroup, SourceList>{{StreamGroup::FX, {}}, {StreamGroup::Voice, {}}, {StreamGroup::Music, {}}}};
  static inline engine::RunStatic<std::map<StreamGroup, SourceList>> pausedStreams{
      std::map<StreamGroup, SourceList>{{StreamGroup::FX, {}}, {StreamGroup::Voice, {}}, {StreamGroup::Music, {}}}};
  static inline engine::RunStatic<engine::Ref<engine::GameObject>> srcParrent;  // carries every source
  static inline engine::RunStatic<std::map<StreamGroup, SequenceList>> tweens{  // running lists and fades
      std::map<StreamGroup, SequenceList>{{StreamGroup::FX, {}}, {StreamGroup::Voice, {}}, {StreamGroup::Music, {}}}};
  static inline engine::RunStatic<std::map<StreamGroup, SequenceList>> pausedTweens{
      std::map<StreamGroup, SequenceList>{{StreamGroup::FX, {}}, {StreamGroup::Voice, {}}, {StreamGroup::Music, {}}}};
  static inline engine::RunStatic<SourceList> lockedStreams;  // reserved by running sound lists
  // Made with the program: the list never changes, and a first read mid-level takes no memory.
  static inline const std::vector<StreamGroup> availableGroups{StreamGroup::FX, StreamGroup::Voice, StreamGroup::Music};

  // ---- playing; each returns the length in seconds of the clip started, 0 when none was
  // A volume of 0 or more is the sound's own factor; a negative one means the group's factor.
  static float PlaySound(const std::string& snd_name, StreamGroup group = StreamGroup::FX, float volume = 1.0f,
                         bool loop = false, float pitch = 1.0f);
  static float PlaySound(const std::string& snd_name, SourceRef& src, StreamGroup group = StreamGroup::FX,
                         float volume = 1.0f, bool loop = false, float pitch = 1.0f);
  static float PlaySound(const ClipRef& clip, StreamGroup group = StreamGroup::FX, float volume = -1.0f,
                         bool loop = false, float pitch = 1.0f);
  static float PlaySound(const ClipRef& clip, SourceRef& src, StreamGroup group = StreamGroup::FX,
                         float volume = -1.0f, bool loop = false, float pitch = 1.0f);
  static float PlayMusic(const std::string& snd_name, float volume = -1.0f);
  static float PlayVoice(const std::string& snd_name, float volume = -1.0f, bool loop = false, float pitch = 1.0f);
  // A timed list on one reserved source: sounds one after another, `interval`
  // seconds apart, with pause entries between them. Returns the whole list's length.
  static float PlaySound(const std::vector<std::string>& snd_names, float interval = 0.0f,
                         StreamGroup group = StreamGroup::FX);
  static float PlaySound(std::initializer_list<std::string> snd_names, float interval = 0.0f,
                         StreamGroup group = StreamGroup::FX) {
    return PlaySound(std::vector<std::string>(snd_names), interval, group);
  }
  // Also hands back the reserved source (null when the pool had none) and the sequence driving the list.
  static float PlaySound(const std::vector<std::string>& snd_names, SourceRef& src, engine::Sequence& sequence,
                         float interval = 0.0f, StreamGroup group = StreamGroup::FX);
  // Fades the music source (the Music group's when `src` is null) out over
  // `duration`, switches it to the named clip and fades it back in.
  static void CrossFadeMusic(const std::string& snd_name, float duration = 0.5f, engine::AudioSource* src = nullptr);

  // ---- stopping and testing, by the exact (case-sensitive) name of the clip a source holds
  static void StopSound(const std::string& snd_name);
  static void StopSound(const std::string& snd_name, StreamGroup group);
  static bool IsSoundPlaying(const std::string& snd_name);
  static bool IsSoundPlaying(const std::string& snd_name, StreamGroup group);

  // ---- the whole layer
  // Ends a level's audio: every list and fade, and every source but the music when asked.
  static void Release(bool leave_music = false);
  static void Pause(bool pause);

  // ---- for the settings
  static void EnableSounds(bool param) { EnableStreams(param, false); }
  static void EnableMusic(bool param) { EnableStreams(param, true); }
  static void EnableStreams(bool param, bool is_music);
  // Every source of the matching groups gets the base settings volume times `volume`.
  static void SetSoundsVolume(float volume) { SetStreamsVolume(volume, false); }
  static void SetMusicVolume(float volume) { SetStreamsVolume(volume, true); }
  static void SetStreamsVolume(float volume, bool is_music);

  // ---- the pool's queries
  // Playing, or paused, or stopped away from the start.
  static bool IsPlaying(const engine::AudioSource* src);
  static bool IsLocked(const engine::AudioSource* src);
  static bool IsPaused(const engine::AudioSource* src, StreamGroup group);
  // Stores the parent of the sources (a persistent "AudioSources" object when
  // null) and gives each group at least one source.
  static void InitStreams(engine::GameObject* src_parrent = nullptr);
  // FX, Voice, Music.
  static const std::vector<StreamGroup>& AvailableGroups();
  // A group's list in one of the state maps, made empty on first ask.
  template <class T>
  static std::vector<T>& GetContainer(StreamGroup group, std::map<StreamGroup, std::vector<T>>& dic) {
    return dic[group];
  }
};

// Work on one source or a list of sources. Static only; still a component because the
// framework's scenes place it on objects, and those scenes must keep loading.
class AudioSourceManagement : public engine::Component {
  REFLECT_TYPE(AudioSourceManagement);

 public:
  // A source of the group ready for a new sound, or null with an error line.
  static engine::AudioSource* GetStream(StreamGroup group);
  // A new source on the sources' parent, in no list yet.
  static engine::AudioSource* CreateStream();
  static float SetAndPlayStream(engine::AudioSource* src, const ClipRef& clip, StreamGroup group,
                                float volume = -1.0f, bool loop = false, float pitch = 1.0f);
  static SourceList GetStreams(const std::string& snd_name, const SourceList& container);
  static void GetPlayingStreams(const SourceList& container, SourceList& receiver);
  static void LockStream(engine::AudioSource* src, bool _lock);
  static void PauseStreams(SourceList& container, bool pause);
  static void PauseStream(engine::AudioSource* src, bool pause);
  static void SetVolume(const SourceList& container, float volume);
  static void EnableStreams(const SourceList& container, bool param);
  static void StopStreams(const SourceList& container);
  static void StopStream(engine::AudioSource* src);
};

// Work on one group. Static only; a component for the scenes that carry it, as above.
class StreamGroupManagement : public engine::Component {
  REFLECT_TYPE(StreamGroupManagement);

 public:
  static bool IsGroupEnabled(StreamGroup group);
  // Base settings volume of the group times the override, or times the group's factor when negative.
  static float GetStreamsVolume(StreamGroup group, float volume_override = -1.0f);
  static SourceList& GetStreamContainer(StreamGroup group, bool paused = false);
  static void GetPlayingSources(StreamGroup group, SourceList& receiver);
  // Seconds until the group's last non-looping sound ends.
  static float GetSoundsEndTime(StreamGroup group);
  static void ReleaseSources(StreamGroup group);
  static void ReleaseOwnSources(const SourceList& container);
  static void SetGroupVolume(float volume, StreamGroup group);
  static void SetStreamsVolume(float volume, StreamGroup group);
  static void PauseStreams(bool pause, StreamGroup group);
};

// The tween sequences the layer owns. Static only; a component for the scenes that carry it.
class TweensManagement : public engine::Component {
  REFLECT_TYPE(TweensManagement);

 public:
  static SequenceList& GetTweenContainer(StreamGroup group, bool paused = false);
  static void ReleaseTweens();
  // Completes and kills every running sequence of the group.
  static void ReleaseTweens(StreamGroup group);
  static void PauseTweens(bool pause);
  static void PauseTweens(bool pause, StreamGroup group);
  static SequenceList GetPlayingTweens(StreamGroup group);
};

// Sound names to clips: a table for the sounds of every language and one for
// the current language's, which is asked first. Names are matched ignoring case.
// Static only; a component for the scenes that carry it.
class LanguageAudio : public engine::Component {
  REFLECT_TYPE(LanguageAudio);

 public:
  using SoundTable = std::map<std::string, ClipRef>;  // lower-cased name to clip (null: not a sound)

  static inline engine::RunStatic<std::optional<SoundTable>> nonlanguageSounds;
  static inline engine::RunStatic<std::optional<SoundTable>> languageSounds;
  static constexpr std::string_view multilanguagePath = "Sounds/MultiLanguage/";
  static constexpr std::string_view nonlanguagePath = "Sounds/NonLanguage/";

  // Fresh tables, then both folders loaded at once.
  static void Init();
  static ClipRef GetSoundByName(const std::string& name);
  // Loads a whole folder; with `virt`, at the tweening library's next update.
  static void LoadSounds(bool multilanguage = true, bool virt = true);
  static void LoadSoundByName(const std::string& name, bool multilanguage = true, const std::string& folder = "");
  static std::string GetPath(std::string_view root, const std::string& name, const std::string& folder);
  static std::string GetLanguageName();
  static void StoreSound(SoundTable& dic, const std::string& name, ClipRef sound);
  static void ReleaseLanguageSounds();
};

// The player's audio settings: read once per program run, written through at once.
class AudioSettings {
 public:
  AudioSettings() = delete;

  static inline engine::RunStatic<bool> actual{false};  // read from the store in this run
  static inline engine::RunStatic<bool> musicON{true};
  static inline engine::RunStatic<bool> soundsON{true};
  static inline engine::RunStatic<float> musicVol{1.0f};
  static inline engine::RunStatic<float> soundsVol{1.0f};
  static inline engine::RunStatic<int> currentLang{-1};  // the player's language choice, kept in the store

  static void UpdateSettings();
  static bool IsMusicEnabled() { return *musicON; }
  static bool IsSoundsEnabled() { return *soundsON; }
  static float GetMusicVol() { return *musicVol; }
  static float GetSoundsVol() { return *soundsVol; }
  static int GetCurrentLang() { return *currentLang; }
  static void EnableMusic(bool param);
  static void EnableSounds(bool param);
  static void SetMusicVol(float param);
  static void SetSoundsVol(float param);
  static void SetCurrentLang(int lang);
  static void SaveSettings();
};

// Binds a slider on the same object to the music volume (group Music) or the sounds volume.
class SetVolumeStreams : public engine::Component {
  REFLECT_TYPE(SetVolumeStreams);

 public:
  StreamGroup group = StreamGroup::FX;

  void Awake() override;
  void Start() override;
  void UpdateSlider();
  void SetVolume();  // for the slider's value-changed event

 private:
  engine::Ref<engine::Slider> _slider;
};

// Shows a switch on the image of the same object: the music switch (group
// Music) or the sounds switch. A press flips both switches.
class SwitchEnableStrems : public engine::Component {
  REFLECT_TYPE(SwitchEnableStrems);

 public:
  StreamGroup group = StreamGroup::FX;
  std::shared_ptr<engine::Sprite> enable;   // the look when on
  std::shared_ptr<engine::Sprite> disable;  // the look when off

  void Awake() override;
  void Start() override;
  void UpdateBttn();
  void SetEnable();  // for the button's click event

 private:
  engine::Ref<engine::UIImage> _bttn;
};

// Plays the test music before its first frame, and a whoosh on demand.
class TestAudio : public engine::Component {
  REFLECT_TYPE(TestAudio);

 public:
  void Start() override;
  void PlayMusik();
  void PlaySound();
};

// Makes the framework's audio components and the StreamGroup names usable from data files.
void RegisterAudioTypes();

}  // namespace Prototype::AudioCore

namespace Prototype {

// Brings the audio layer up when created: the settings, the stream pool on
// this object, the sound library.
class AudioCoreInit : public engine::Component {
  REFLECT_TYPE(AudioCoreInit);

 public:
  void Awake() override;
};

}  // namespace Prototype
