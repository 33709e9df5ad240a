// The audio layer's public operations: playing by name, by clip and by list,
// the music cross-fade, stopping, the settings switches, pause and release.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "prototype/audio/audio_layer.h"
#include "prototype/audio/group_lists.h"

namespace Prototype::AudioCore {

using detail::IsMusicLike;
using engine::AudioSource;
using engine::Log;

// Turns play requests into sources that sound. A name is resolved to a clip by LanguageAudio, a
// source is taken from the group's pool, and AudioSourceManagement starts it. Timed lists and
// cross-fades build a sequence, file it under their group and remove it when it is over, which is
// how Pause and Release can reach work still running. The group-wide operations walk
// AvailableGroups and hand the work to the per-group classes. The pools, locks and sequences are
// static state shared by these classes, and InitStreams prepares them.
std::string_view StreamGroupName(StreamGroup group) {
  switch (group) {
    case StreamGroup::FX: return "FX";
    case StreamGroup::Voice: return "Voice";
    case StreamGroup::Music: return "Music";
  }
  return "Unknown";
}

namespace {

constexpr std::size_t kListRoom = 16;  // sources or fades a group holds at once, as a rule

// The seconds of a pause entry after its marker: a decimal number, spaces around it allowed.
std::optional<float> ReadSeconds(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "1.5" is read, "1.5s" is not. "inf" and "nan" do parse as
  // floats, and isfinite turns them away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

void RemoveFirst(SequenceList& list, const engine::Sequence& sequence) {
  if (auto it = std::find(list.begin(), list.end(), sequence); it != list.end()) list.erase(it);
}

}  // namespace

// ================================================================ playing

float AudioController::PlaySound(const std::string& snd_name, StreamGroup group, float volume, bool loop, float pitch) {
  SourceRef src;
  return PlaySound(snd_name, src, group, volume, loop, pitch);
}

float AudioController::PlaySound(const std::string& snd_name, SourceRef& src, StreamGroup group, float volume,
                                 bool loop, float pitch) {
  // Reset first, so a return without a sound does not leave the caller with the source of an
  // earlier one.
  src.reset();
  if (snd_name.empty()) {
    Log::Info("Play sound called with null argument");
    return 0.0f;
  }
  return PlaySound(LanguageAudio::GetSoundByName(snd_name), src, group, volume, loop, pitch);
}

float AudioController::PlaySound(const ClipRef& clip, StreamGroup group, float volume, bool loop, float pitch) {
  SourceRef src;
  return PlaySound(clip, src, group, volume, loop, pitch);
}

float AudioController::PlaySound(const ClipRef& clip, SourceRef& src, StreamGroup group, float volume, bool loop,
                                 float pitch) {
  src.reset();
  if (!clip) {
    Log::Error("Не знайдено звука");
    return 0.0f;
  }
  AudioSource* stream = AudioSourceManagement::GetStream(group);
  src = stream;
  return AudioSourceManagement::SetAndPlayStream(stream, clip, group, volume, loop, pitch);
}

// Loops, and by default uses the group's factor: the default volume here is -1, while PlaySound by
// name defaults to 1.
float AudioController::PlayMusic(const std::string& snd_name, float volume) {
  return PlaySound(snd_name, StreamGroup::Music, volume, true, 1.0f);
}

float AudioController::PlayVoice(const std::string& snd_name, float volume, bool loop, float pitch) {
  return PlaySound(snd_name, StreamGroup::Voice, volume, loop, pitch);
}

float AudioController::PlaySound(const std::vector<std::string>& snd_names, float interval, StreamGroup group) {
  SourceRef src;
  engine::Sequence sequence;
  return PlaySound(snd_names, src, sequence, interval, group);
}

// Lays the whole list out on a timeline at once; the callbacks start the sounds later. With clips
// of 2 and 1 seconds around a pause of 0.5 and an interval of 0.1, the sounds start at 0 and 2.6,
// position ends at 3.7 and the result is 3.6.
float AudioController::PlaySound(const std::vector<std::string>& snd_names, SourceRef& src,
                                 engine::Sequence& sequence, float interval, StreamGroup group) {
  const engine::Sequence seq = engine::NewSequence();
  TweensManagement::GetTweenContainer(group).push_back(seq);
  AudioSource* stream = AudioSourceManagement::GetStream(group);
  AudioSourceManagement::LockStream(stream, true);
  const SourceRef reserved = stream;
  // The list is over once its last sound has started.
  seq.OnComplete([seq, reserved, group] {
    RemoveFirst(TweensManagement::GetTweenContainer(group), seq);
    AudioSourceManagement::LockStream(reserved.get(), false);
  });

  float position = 0.0f;
  for (const std::string& entry : snd_names) {
    if (entry.starts_with(PAUSE)) {
      // A pause that cannot be read adds no time, and its entry is still not taken for a sound
      // name. A negative one pulls the next sound forward.
      if (auto seconds = ReadSeconds(std::string_view(entry).substr(PAUSE.size()))) position += *seconds;
      continue;
    }
    const ClipRef clip = LanguageAudio::GetSoundByName(entry);
    // Captured by value because this function has returned by the time the callback runs. The
    // start is kept at 0 or later, and a volume of -1 picks the group's factor.
    seq.InsertCallback(std::max(0.0f, position), [reserved, clip, group] {
      AudioSourceManagement::SetAndPlayStream(reserved.get(), clip, group, -1.0f, false, 1.0f);
    });
    if (!clip) {
      Log::Info("Sound " + entry + " is null");
      continue;
    }
    position += clip->length() + interval;
  }
  src = reserved;
  sequence = seq;
  // The last sound added an interval that nothing follows. An empty list would give minus the
  // interval, so the result stops at 0.
  return std::max(0.0f, position - interval);
}

// One source does both halves, so the old music has faded out before the new clip starts. With a
// duration of 0.5 the whole takes 1 second.
void AudioController::CrossFadeMusic(const std::string& snd_name, float duration, AudioSource* src) {
  if (!src) src = AudioSourceManagement::GetStream(StreamGroup::Music);
  if (!src) return;
  const ClipRef clip = LanguageAudio::GetSoundByName(snd_name);
  const engine::Sequence seq = engine::NewSequence();
  TweensManagement::GetTweenContainer(StreamGroup::Music).push_back(seq);
  const float volume = src->volume;
  const SourceRef music = src;
  // The source can go away while the fade runs, so both accessors test it each time: reads then
  // give 0 and writes do nothing.
  auto get = [music] { return music ? music->volume : 0.0f; };
  auto set = [music](float v) {
    if (music) music->volume = v;
  };
  seq.Append(engine::DoFloat(get, set, 0.0f, duration));
  // A name the library does not know keeps the music that was playing.
  seq.AppendCallback([music, clip] {
    if (!music || !clip) return;
    music->clip = clip;
    music->Play();
  });
  seq.Append(engine::DoFloat(get, set, volume, duration));
  seq.AppendCallback([seq] { RemoveFirst(TweensManagement::GetTweenContainer(StreamGroup::Music), seq); });
}

// ================================================================ stopping and testing

void AudioController::StopSound(const std::string& snd_name) {
  for (StreamGroup group : AvailableGroups()) StopSound(snd_name, group);
}

void AudioController::StopSound(const std::string& snd_name, StreamGroup group) {
  AudioSourceManagement::StopStreams(
      AudioSourceManagement::GetStreams(snd_name, StreamGroupManagement::GetStreamContainer(group)));
}

bool AudioController::IsSoundPlaying(const std::string& snd_name) {
  const auto& groups = AvailableGroups();
  return std::any_of(groups.begin(), groups.end(), [&](StreamGroup g) { return IsSoundPlaying(snd_name, g); });
}

bool AudioController::IsSoundPlaying(const std::string& snd_name, StreamGroup group) {
  const SourceList found =
      AudioSourceManagement::GetStreams(snd_name, StreamGroupManagement::GetStreamContainer(group));
  return std::any_of(found.begin(), found.end(), [](const SourceRef& s) { return IsPlaying(s.get()); });
}

// ================================================================ the whole layer

void AudioController::Release(bool leave_music) {
  // Sequences go first: completing a list runs its OnComplete, which unlocks its source, and that
  // source should still exist. leave_music spares the music source but not a fade running on it.
  TweensManagement::ReleaseTweens();
  for (StreamGroup group : AvailableGroups())
    if (!(leave_music && group == StreamGroup::Music)) StreamGroupManagement::ReleaseSources(group);
  lockedStreams->clear();
}

void AudioController::Pause(bool pause) {
  TweensManagement::PauseTweens(pause);
  for (StreamGroup group : AvailableGroups()) StreamGroupManagement::PauseStreams(pause, group);
  OnPause.Raise(pause);
}

void AudioController::EnableStreams(bool param, bool is_music) {
  // With the default musicLikeStreams, false reaches FX and Voice and true reaches Music.
  for (StreamGroup group : AvailableGroups())
    if (IsMusicLike(group) == is_music)
      AudioSourceManagement::EnableStreams(StreamGroupManagement::GetStreamContainer(group), param);
}

void AudioController::SetStreamsVolume(float volume, bool is_music) {
  for (StreamGroup group : AvailableGroups())
    if (IsMusicLike(group) == is_music) StreamGroupManagement::SetStreamsVolume(volume, group);
}

// ================================================================ the pool's queries

bool AudioController::IsPlaying(const AudioSource* src) {
  // A source paused at 3.2 seconds is not playing but its time is not 0, so it counts; one resting
  // at 0 does not.
  return src && (src->isPlaying() || src->time() != 0.0f);
}

bool AudioController::IsLocked(const AudioSource* src) {
  const SourceList& locked = *lockedStreams;
  return src && std::find(locked.begin(), locked.end(), src) != locked.end();
}

bool AudioController::IsPaused(const AudioSource* src, StreamGroup group) {
  const auto& paused = *pausedStreams;
  // find rather than operator[], so asking does not add a group to the map.
  auto it = paused.find(group);
  return src && it != paused.end() && std::find(it->second.begin(), it->second.end(), src) != it->second.end();
}

void AudioController::InitStreams(engine::GameObject* src_parrent) {
  *srcParrent = src_parrent;
  if (!src_parrent) {
    engine::GameObject* parent = engine::Engine::Current().CreateObject("AudioSources");
    // Without this the parent, and the sources on it, would go with the scene that was loaded at
    // the time.
    engine::DontDestroyOnLoad(parent);
    *srcParrent = parent;
  }
  for (StreamGroup group : AvailableGroups()) {
    // Room in every group's lists, so a play or a release mid-run does not grow them.
    for (auto* lists : {&*streams, &*pausedStreams}) GetContainer(group, *lists).reserve(kListRoom);
    for (auto* lists : {&*tweens, &*pausedTweens}) GetContainer(group, *lists).reserve(kListRoom);
    // Called for its side effect: the group has a source before its first sound. The parent has to
    // be stored by now, because new sources are created on it.
    AudioSourceManagement::GetStream(group);
  }
}

const std::vector<StreamGroup>& AudioController::AvailableGroups() { return availableGroups; }

}  // namespace Prototype::AudioCore
