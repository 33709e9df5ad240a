// The pools of sources per stream group, their volume, mute, pause and release,
// and the tween sequences the audio layer owns.
#include <algorithm>

#include "prototype/audio/audio_layer.h"
#include "prototype/audio/group_lists.h"

namespace Prototype::AudioCore {

using detail::IsMusicLike;
using detail::IsSingle;
using engine::AudioSource;

namespace {

// Entries can outlive their sources: a destroyed one reads as null, so a list that is not empty
// may still have nothing usable.
bool HasLiveSource(const SourceList& list) {
  return std::any_of(list.begin(), list.end(), [](const SourceRef& s) { return s.get() != nullptr; });
}

// The first source of the group's pool that a new sound may take.
AudioSource* FindFree(const SourceList& list, StreamGroup group, bool single) {
  for (const SourceRef& entry : list) {
    AudioSource* src = entry.get();
    // A locked source is passed over even in a single-stream group.
    if (!src || AudioController::IsLocked(src)) continue;
    // A single-stream group reuses its source even while it plays, so the new sound replaces the
    // old one.
    if (single) return src;
    // A paused source is not playing either; without the second check it would be taken and its
    // held sound lost on resume.
    if (!AudioController::IsPlaying(src) && !AudioController::IsPaused(src, group)) return src;
  }
  return nullptr;
}

}  // namespace

// ================================================================ AudioSourceManagement

AudioSource* AudioSourceManagement::GetStream(StreamGroup group) {
  // This is a reference to the pool itself, so the source added below stays in the group for later
  // calls.
  SourceList& list = StreamGroupManagement::GetStreamContainer(group);
  const bool single = IsSingle(group);
  AudioSource* src = FindFree(list, group, single);
  if (!src && !AudioController::srcParrent->get()) {
    // Without a parent the pool is brought up first; that gives this group its
    // source, so a single-stream group never ends up with two live ones.
    AudioController::InitStreams();
    src = FindFree(list, group, single);
  }
  // A single-stream group whose source was destroyed with its object gets a new one.
  if (!src && !(single && HasLiveSource(list))) {
    // An ordinary group grows whenever all its sources are busy: with three playing, a fourth is
    // made and kept. A single-stream group gets here only with no live source; if its one is
    // locked, the result is null and the error below is logged.
    src = CreateStream();
    list.push_back(src);
  }
  if (!src) {
    engine::Log::Error("Couldn't play sound on group " + std::string(StreamGroupName(group)) +
                       " (is_single = " + (single ? "True" : "False") + "), but streams were locked or paused");
  }
  return src;
}

// Adds the source to the shared parent object, bringing the streams up first if that parent is
// gone. The source joins no pool here; the caller must list it.
AudioSource* AudioSourceManagement::CreateStream() {
  if (!AudioController::srcParrent->get()) AudioController::InitStreams();
  auto* src = AudioController::srcParrent->get()->AddComponent<AudioSource>();
  src->playOnAwake = false;
  return src;
}

// Returns the clip's length in seconds, or 0 when there is no source or clip and nothing was
// started. The length is not adjusted for pitch or looping.
float AudioSourceManagement::SetAndPlayStream(AudioSource* src, const ClipRef& clip, StreamGroup group, float volume,
                                              bool loop, float pitch) {
  if (!src || !clip) return 0.0f;
  src->clip = clip;
  const float length = clip->length();
  src->loop = loop;
  // A sound in a disabled group still plays, only muted, so switching the group on through
  // EnableStreams lets it be heard from where it has got to.
  src->mute = !StreamGroupManagement::IsGroupEnabled(group);
  src->volume = StreamGroupManagement::GetStreamsVolume(group, volume);
  src->pitch = pitch;
  src->Play();
  return length;
}

// Matches the clip's own name exactly, including case, unlike the sound library's lookup. Sources
// without a clip, such as stopped ones, are skipped.
SourceList AudioSourceManagement::GetStreams(const std::string& snd_name, const SourceList& container) {
  SourceList found;
  for (const SourceRef& entry : container)
    if (AudioSource* src = entry.get(); src && src->clip && src->clip->name() == snd_name) found.push_back(entry);
  return found;
}

// Appends to the receiver without clearing it; pausing a group relies on this to keep the sources
// paused earlier.
void AudioSourceManagement::GetPlayingStreams(const SourceList& container, SourceList& receiver) {
  for (const SourceRef& entry : container)
    if (AudioController::IsPlaying(entry.get())) receiver.push_back(entry);
}

// Locks are not counted: a source is listed at most once, so one unlock undoes any number of
// locks. Repeating either call changes nothing.
void AudioSourceManagement::LockStream(AudioSource* src, bool _lock) {
  if (!src) return;
  SourceList& locked = *AudioController::lockedStreams;
  auto it = std::find(locked.begin(), locked.end(), src);
  if (_lock && it == locked.end()) locked.push_back(src);
  if (!_lock && it != locked.end()) locked.erase(it);
}

void AudioSourceManagement::PauseStreams(SourceList& container, bool pause) {
  for (const SourceRef& entry : container) PauseStream(entry.get(), pause);
  // The list is emptied only on resume. While paused it must remain, as it is the record of what
  // to start again.
  if (!pause) container.clear();
}

void AudioSourceManagement::PauseStream(AudioSource* src, bool pause) {
  if (!src) return;
  if (pause) {
    src->Pause();
  } else if (!src->isPlaying()) {
    // Play resumes a paused source; one already playing again (listed twice by
    // two pauses) would start over, so it is left alone.
    src->Play();
  }
}

void AudioSourceManagement::SetVolume(const SourceList& container, float volume) {
  for (const SourceRef& entry : container)
    if (AudioSource* src = entry.get()) src->volume = volume;
}

void AudioSourceManagement::EnableStreams(const SourceList& container, bool param) {
  for (const SourceRef& entry : container)
    if (AudioSource* src = entry.get()) src->mute = !param;
}

void AudioSourceManagement::StopStreams(const SourceList& container) {
  for (const SourceRef& entry : container) StopStream(entry.get());
}

// Dropping the clip releases the source's hold on it and keeps GetStreams from finding the source
// by the old name. The source itself stays in its pool for reuse.
void AudioSourceManagement::StopStream(AudioSource* src) {
  if (!src) return;
  src->Stop();
  src->clip = nullptr;
}

// ================================================================ StreamGroupManagement

bool StreamGroupManagement::IsGroupEnabled(StreamGroup group) {
  // Groups in the controller's music-like list follow the music switch; the others follow the
  // sounds switch.
  return IsMusicLike(group) ? AudioSettings::IsMusicEnabled() : AudioSettings::IsSoundsEnabled();
}

// Multiplies the player's setting by one factor. An override of 0 or more is used directly; a
// negative one means "use the group's stored factor", or 1 if none is stored. With music at 0.5,
// an override of 0.8 gives 0.4, while -1 with a stored 0.6 gives 0.3.
float StreamGroupManagement::GetStreamsVolume(StreamGroup group, float volume_override) {
  const float base = IsMusicLike(group) ? AudioSettings::GetMusicVol() : AudioSettings::GetSoundsVol();
  if (volume_override >= 0.0f) return base * volume_override;
  const auto& factors = *AudioController::groupVolume;
  if (auto it = factors.find(group); it != factors.end()) return base * it->second;
  return base;
}

SourceList& StreamGroupManagement::GetStreamContainer(StreamGroup group, bool paused) {
  return AudioController::GetContainer(group, paused ? *AudioController::pausedStreams : *AudioController::streams);
}

void StreamGroupManagement::GetPlayingSources(StreamGroup group, SourceList& receiver) {
  AudioSourceManagement::GetPlayingStreams(GetStreamContainer(group), receiver);
}

float StreamGroupManagement::GetSoundsEndTime(StreamGroup group) {
  float end = 0.0f;
  for (const SourceRef& entry : GetStreamContainer(group)) {
    const AudioSource* src = entry.get();
    if (!src || !src->clip || src->loop || !AudioController::IsPlaying(src)) continue;
    end = std::max(end, src->clip->length() - src->time());
  }
  return end;
}

void StreamGroupManagement::ReleaseSources(StreamGroup group) { ReleaseOwnSources(GetStreamContainer(group)); }

void StreamGroupManagement::ReleaseOwnSources(const SourceList& container) {
  AudioSourceManagement::StopStreams(container);
}

// The factor is stored for sounds started later with a negative volume, then applied to the
// sources already in the pool. SetStreamsVolume alone does only the second part.
void StreamGroupManagement::SetGroupVolume(float volume, StreamGroup group) {
  (*AudioController::groupVolume)[group] = volume;
  SetStreamsVolume(volume, group);
}

void StreamGroupManagement::SetStreamsVolume(float volume, StreamGroup group) {
  AudioSourceManagement::SetVolume(GetStreamContainer(group), GetStreamsVolume(group, volume));
}

// Playing sources are noted in the paused list before they are stopped, since afterwards they
// could no longer be told from idle ones. Resuming starts just the noted sources, so idle ones
// stay silent.
void StreamGroupManagement::PauseStreams(bool pause, StreamGroup group) {
  SourceList& paused = GetStreamContainer(group, true);
  if (pause) GetPlayingSources(group, paused);
  AudioSourceManagement::PauseStreams(paused, pause);
}

// ================================================================ TweensManagement

SequenceList& TweensManagement::GetTweenContainer(StreamGroup group, bool paused) {
  return AudioController::GetContainer(group, paused ? *AudioController::pausedTweens : *AudioController::tweens);
}

void TweensManagement::ReleaseTweens() {
  for (StreamGroup group : AudioController::AvailableGroups()) ReleaseTweens(group);
}

void TweensManagement::ReleaseTweens(StreamGroup group) {
  SequenceList& running = GetTweenContainer(group);
  if (running.empty()) return;
  // Completing a sequence runs its last step, which takes it out of this list.
  const SequenceList copy = running;
  for (const engine::Sequence& sequence : copy) sequence.Kill(true);
  // Drops whatever did not remove itself while completing.
  running.clear();
}

void TweensManagement::PauseTweens(bool pause) {
  for (StreamGroup group : AudioController::AvailableGroups()) PauseTweens(pause, group);
}

void TweensManagement::PauseTweens(bool pause, StreamGroup group) {
  SequenceList& paused = GetTweenContainer(group, true);
  if (pause) {
    // Only running sequences are noted, so one that was already halted for another reason is not
    // started by the resume.
    const SequenceList playing = GetPlayingTweens(group);
    paused.insert(paused.end(), playing.begin(), playing.end());
    for (const engine::Sequence& sequence : paused) sequence.Pause();
  } else {
    for (const engine::Sequence& sequence : paused) sequence.Play();
    paused.clear();
  }
}

// Builds a separate list, so the caller can pause the sequences without disturbing the running
// list, where they remain.
SequenceList TweensManagement::GetPlayingTweens(StreamGroup group) {
  SequenceList playing;
  for (const engine::Sequence& sequence : GetTweenContainer(group))
    if (sequence.IsPlaying()) playing.push_back(sequence);
  return playing;
}

}  // namespace Prototype::AudioCore
