// Clips: decoding and writing with libsndfile, and lookup in the packaged resource folder.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "platform/data/data.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// The order is the lookup priority, and the index serves as the rank: .wav is 0, .ogg 1, .flac 2.
constexpr std::array<std::string_view, 3> kExtensions{".wav", ".ogg", ".flac"};

// State shared by the AudioClips functions. The cache holds a reference to each decoded clip, so a
// clip stays loaded after its last user lets go.
struct ClipStore {
  std::vector<fs::path> roots;
  std::unordered_map<std::string, std::shared_ptr<AudioClip>> byFile;  // decoded once per run
};

ClipStore& Store() {
  static RunStatic<ClipStore> store;
  return *store;
}

// Roots set here win; otherwise the packaged resource folder of the data layer.
const std::vector<fs::path>& Roots() {
  return Store().roots.empty() ? DataPaths::resourceRoots() : Store().roots;
}

// Gives the index in kExtensions, or -1 for a file that is not a sound. The match is exact, so
// ".WAV" gives -1.
int ExtensionRank(const fs::path& file) {
  const std::string ext = file.extension().string();
  for (std::size_t i = 0; i < kExtensions.size(); ++i)
    if (ext == kExtensions[i]) return static_cast<int>(i);
  return -1;
}

// The path split into its names, or nothing when it would leave the root.
// "" and "." parts are dropped, so "Sounds//Cut" and "./Sounds/Cut" are fine.
std::optional<std::vector<std::string>> SafeParts(std::string_view path) {
  // Backslashes and colons are refused on every platform, which rules out Windows separators and
  // drive prefixes such as "C:".
  if (path.starts_with('/') || path.find('\\') != std::string_view::npos ||
      path.find(':') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> parts;
  std::size_t begin = 0;
  // For "Sounds/Cut" (10 characters) begin goes 0, 7, 11 and yields "Sounds" and "Cut". The <=
  // lets an empty path or a trailing slash produce one last empty part, which is then dropped.
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(begin, end - begin);
    // Refused wherever it stands, even in "a/../b", which would end up inside the root.
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    begin = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// The one place that maps a resource path to a file: the first root holding
// the path with a sound extension wins.
std::optional<fs::path> FindResourceFile(const std::string& relative) {
  std::error_code ec;
  for (const fs::path& root : Roots())
    for (std::string_view ext : kExtensions) {
      // The extension is appended, not replaced, so a dotted name survives: "Step.1" becomes
      // "Step.1.wav", where replace_extension would give "Step.wav".
      fs::path file = root / (relative + std::string(ext));
      // With the error_code overload an unreadable path counts as no match and the search goes on,
      // without an exception.
      if (fs::is_regular_file(file, ec)) return file;
    }
  return std::nullopt;
}

std::shared_ptr<AudioClip> CachedDecode(const fs::path& file) {
  // Normalizing gives "a/./b.wav" and "a/b.wav" one cache entry. It works on the text alone and
  // does not resolve symlinks.
  const std::string key = file.lexically_normal().string();
  auto& cache = Store().byFile;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto clip = AudioClips::Decode(file);
  // Failures are not cached, so a later request tries the file again.
  if (clip) cache.emplace(key, clip);
  return clip;
}

}  // namespace

// ---------------------------------------------------------------- AudioClip

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int sampleRate, int channels,
                                             std::vector<std::int16_t> samples) {
  // The channel test comes first, so the remainder is never taken with zero channels. An empty
  // sample list passes and makes a clip of 0 frames.
  if (channels < 1 || channels > 2 || sampleRate <= 0 || samples.size() % static_cast<std::size_t>(channels) != 0) {
    Log::Error("Audio clip '" + name + "': " + std::to_string(channels) + " channels at " +
               std::to_string(sampleRate) + " Hz with " + std::to_string(samples.size()) +
               " samples is not a mono or stereo sound");
    return nullptr;
  }
  // Serials start at 1, so the field's default 0 never belongs to a created clip. The atomic keeps
  // them unique when threads create clips at once.
  static std::atomic<std::uint64_t> nextSerial{1};
  // std::make_shared can't reach the private constructor, hence the plain new.
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name_ = std::move(name);
  clip->sampleRate_ = sampleRate;
  clip->channels_ = channels;
  // Must be computed before the samples are moved away. 88200 stereo samples are 44100 frames, one
  // second at 44100 Hz.
  clip->frames_ = static_cast<std::int64_t>(samples.size()) / channels;
  clip->pcm_ = std::move(samples);
  clip->serial_ = nextSerial++;
  return clip;
}

// ---------------------------------------------------------------- AudioClips

void AudioClips::SetResourceRoot(fs::path root) { SetResourceRoots({std::move(root)}); }

// The decoded clips are kept: cache keys are file paths with their root, so clips from different
// roots don't mix.
void AudioClips::SetResourceRoots(std::vector<fs::path> roots) { Store().roots = std::move(roots); }

// Returns only the roots set here; it can be empty while lookups use the data layer's folders.
const std::vector<fs::path>& AudioClips::resourceRoots() { return Store().roots; }

std::shared_ptr<AudioClip> AudioClips::Decode(const fs::path& file) {
  // libsndfile wants the format field zeroed when it opens a file for reading, hence the braces.
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (!sf) {
    Log::Error("Audio file '" + file.string() + "' can't be read: " + sf_strerror(nullptr));
    return nullptr;
  }
  // Stays null through each failure below, so all of them share the single sf_close and return.
  std::shared_ptr<AudioClip> clip;
  if (info.channels < 1 || info.channels > 2) {
    Log::Error("Audio file '" + file.string() + "' has " + std::to_string(info.channels) +
               " channels; only mono and stereo sounds are played");
  } else if (info.frames <= 0) {
    Log::Error("Audio file '" + file.string() + "' holds no samples");
  } else {
    // Float files hold -1..1; scale them to the full 16-bit range.
    sf_command(sf, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_short(sf, pcm.data(), info.frames);
    if (got <= 0) {
      Log::Error("Audio file '" + file.string() + "' can't be decoded: " + sf_strerror(sf));
    } else {
      // Fewer frames may be decoded than the header announced. With 1000 stereo frames announced
      // and 900 read, the buffer is cut to 1800 samples, so no silent tail is left.
      pcm.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
      clip = AudioClip::Create(file.stem().string(), info.samplerate, info.channels, std::move(pcm));
    }
  }
  sf_close(sf);
  return clip;
}

bool AudioClips::SaveWav(const AudioClip& clip, const fs::path& file, std::string& error) {
  SF_INFO info{};
  info.samplerate = clip.sampleRate();
  info.channels = clip.channels();
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!sf) {
    error = "can't write " + file.string() + ": " + sf_strerror(nullptr);
    return false;
  }
  const sf_count_t frames = clip.frames();
  // The count is in frames, not samples, and anything less than all of them is a failure. `error`
  // is left untouched on success.
  const bool ok = sf_writef_short(sf, clip.pcm().data(), frames) == frames;
  if (!ok) error = "short write to " + file.string() + ": " + sf_strerror(sf);
  sf_close(sf);
  return ok;
}

std::shared_ptr<AudioClip> AudioClips::Load(std::string_view path) {
  auto parts = SafeParts(path);
  if (!parts) {
    Log::Error("Audio clip path '" + std::string(path) + "' leaves the resource folder; refused");
    return nullptr;
  }
  // "" and "." are valid for LoadAll, where they mean the whole root, but they name no file here.
  if (parts->empty()) {
    Log::Error("Audio clip path is empty");
    return nullptr;
  }
  if (Roots().empty()) {
    Log::Error("Audio clip '" + std::string(path) + "' can't be loaded: no resource folder is set");
    return nullptr;
  }
  const std::string relative = Join(*parts);
  auto file = FindResourceFile(relative);
  if (!file) {
    Log::Error("Audio clip '" + relative + "' not found in the resource folder (looked for .wav, .ogg, .flac)");
    return nullptr;
  }
  return CachedDecode(*file);
}

// Gathers the files of every root first, then sorts and drops hidden duplicates, and only then
// decodes, so a hidden file costs no decoding.
std::vector<AudioResource> AudioClips::LoadAll(std::string_view folder) {
  auto parts = SafeParts(folder);
  if (!parts) {
    Log::Error("Audio folder '" + std::string(folder) + "' leaves the resource folder; refused");
    return {};
  }
  const std::string base = Join(*parts);
  struct Found {
    std::string key;  // resource path without extension
    int rank;         // sound extensions first, in lookup order; other files last
    int root;
    fs::path file;
  };
  std::vector<Found> found;
  std::error_code ec;
  for (std::size_t r = 0; r < Roots().size(); ++r) {
    const fs::path dir = Roots()[r] / base;
    if (!fs::is_directory(dir, ec)) continue;
    // An error while listing ends this root's walk without an exception; what was found so far is
    // kept.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const bool hidden = it->path().filename().string().starts_with('.');  // editor and VCS files
      // Skipping the hidden folder itself is not enough: without this the walk would enter it and
      // list its ordinarily named files.
      if (hidden && it->is_directory(ec)) it.disable_recursion_pending();
      if (hidden || !it->is_regular_file(ec)) continue;
      fs::path rel = it->path().lexically_relative(Roots()[r]);
      // Removes only the last extension, so the key is the path Load takes: "Sounds/Step.1.wav"
      // gives "Sounds/Step.1".
      rel.replace_extension();
      const int rank = ExtensionRank(it->path());
      // Files that are not sounds get rank 3, one past the last extension, so they sort behind
      // sounds of the same key and root.
      found.push_back({rel.generic_string(), rank < 0 ? static_cast<int>(kExtensions.size()) : rank,
                       static_cast<int>(r), it->path()});
    }
  }
  if (found.empty()) {
    Log::Info("No audio resources under '" + base + "'");
    return {};
  }
  // An earlier root hides a later one; within a root a sound hides a same-named other file.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.key != b.key) return a.key < b.key;
    // The root is compared before the rank, so Cut.ogg in the first root beats Cut.wav in the
    // second.
    if (a.root != b.root) return a.root < b.root;
    return a.rank < b.rank;
  });
  std::vector<AudioResource> out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // After the sort equal keys are neighbours and the winner comes first. Comparing with the
    // previous entry, even a skipped one, handles runs of three or more.
    if (i > 0 && found[i].key == found[i - 1].key) continue;
    const Found& f = found[i];
    AudioResource res{f.file.stem().string(), f.key, nullptr};
    // The clip is null for a file that is not a sound, and also for a sound that failed to decode;
    // both stay in the list.
    if (f.rank < static_cast<int>(kExtensions.size())) res.clip = CachedDecode(f.file);
    out.push_back(std::move(res));
  }
  return out;
}

}  // namespace engine
