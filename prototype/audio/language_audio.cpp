// The sound library: every clip of the language-free folder and of the current
// language's folder, loaded up front and looked up by name ignoring case.
#include <cctype>

#include "prototype/audio/audio_layer.h"

namespace Prototype::AudioCore {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The table, made empty if it does not exist yet.
LanguageAudio::SoundTable& Made(engine::RunStatic<std::optional<LanguageAudio::SoundTable>>& table) {
  if (!table->has_value()) table->emplace();
  return **table;
}

void StoreFolder(LanguageAudio::SoundTable& table, const std::string& folder) {
  for (engine::AudioResource& resource : engine::AudioClips::LoadAll(folder))
    LanguageAudio::StoreSound(table, resource.name, std::move(resource.clip));
}

}  // namespace

void LanguageAudio::Init() {
  *nonlanguageSounds = SoundTable{};
  *languageSounds = SoundTable{};
  LoadSounds(false, false);
  LoadSounds(true, false);
}

ClipRef LanguageAudio::GetSoundByName(const std::string& name) {
  const std::string key = Lower(name);
  // The language's table first: an entry there wins even when it holds no clip.
  for (const std::optional<SoundTable>* table : {&*languageSounds, &*nonlanguageSounds}) {
    if (!table->has_value()) continue;
    if (auto it = (*table)->find(key); it != (*table)->end()) return it->second;
  }
  return nullptr;
}

void LanguageAudio::LoadSounds(bool multilanguage, bool virt) {
  if (virt) {
    engine::DelayedCall(0.0f, [multilanguage] { LoadSounds(multilanguage, false); }, engine::TweenClock::Real);
    return;
  }
  if (multilanguage) {
    SoundTable& table = Made(languageSounds);
    table.clear();
    StoreFolder(table, std::string(multilanguagePath) + GetLanguageName() + "/");
  } else {
    StoreFolder(Made(nonlanguageSounds), std::string(nonlanguagePath));
  }
}

void LanguageAudio::LoadSoundByName(const std::string& name, bool multilanguage, const std::string& folder) {
  if (multilanguage) {
    const std::string path = GetPath(std::string(multilanguagePath) + GetLanguageName() + "/", name, folder);
    StoreSound(Made(languageSounds), name, engine::AudioClips::Load(path));
  } else {
    StoreSound(Made(nonlanguageSounds), name, engine::AudioClips::Load(GetPath(nonlanguagePath, name, folder)));
  }
}

std::string LanguageAudio::GetPath(std::string_view root, const std::string& name, const std::string& folder) {
  std::string path(root);
  if (!folder.empty()) path += folder + "/";
  return path + name;
}

std::string LanguageAudio::GetLanguageName() { return engine::Prefs::GetString("CurrentLanguageString", "English"); }

void LanguageAudio::StoreSound(SoundTable& dic, const std::string& name, ClipRef sound) {
  auto [it, added] = dic.try_emplace(Lower(name), sound);
  // The same file loaded again is no clash; two files whose names differ only in case are.
  if (!added && it->second != sound)
    engine::Log::Error("Sound '" + name + "' is already in the sound table as '" +
                       (it->second ? it->second->name() : it->first) + "'; the first one is kept");
}

void LanguageAudio::ReleaseLanguageSounds() {
  if (languageSounds->has_value()) (*languageSounds)->clear();
}

}  // namespace Prototype::AudioCore
