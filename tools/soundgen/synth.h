#pragma once
// A small synthesizer: oscillators, envelopes, seeded noise, filters, echo and
// reverb over mono float signals at 44.1 kHz. Everything is deterministic.
// "Wrap" placement mixes past the end back into the start, so a loop's tails
// carry over its seam.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundgen {

constexpr int kRate = 44100;
using Signal = std::vector<float>;

std::size_t Frames(double seconds);
double MidiToHz(double note);

// splitmix64: the same numbers on every machine, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Bits();
  double Uniform(double lo, double hi);
  float White() { return static_cast<float>(Uniform(-1.0, 1.0)); }

 private:
  std::uint64_t state_;
};

enum class Wave { Sine, Triangle, SoftSquare };
float Oscillator(Wave wave, double phase);  // phase in cycles

// Attack, decay to sustain, hold until the note's end, release.
struct Envelope {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.05;
  float At(double t, double noteSeconds) const;
};

struct Tone {
  Wave wave = Wave::Sine;
  double hz = 440;
  double seconds = 0.25;        // until the release starts
  Envelope envelope;
  float gain = 1.0f;
  double glide = 0;             // semitones reached by the note's end
  double vibratoHz = 0;
  double vibratoSemitones = 0;
};
Signal RenderTone(const Tone& tone);  // includes the release tail

// Struck-metal partials decaying over `decay` seconds (higher ones faster).
Signal RenderBell(double hz, double decay, float gain);
// A sine whose pitch falls from `startHz` towards `endHz` (time constant
// `sweepTau`) and whose level decays with `decayTau`: drums, thumps.
Signal RenderSweep(double startHz, double endHz, double sweepTau, double decayTau, double seconds, float gain);
// A noise burst with a quick attack and an exponential decay of time constant `tau`.
Signal RenderBurst(Noise& noise, double seconds, double tau, float gain);

class Biquad {
 public:
  static Biquad LowPass(double hz, double q = 0.707);
  static Biquad HighPass(double hz, double q = 0.707);
  static Biquad BandPass(double hz, double q);
  float Process(float x);
  void Apply(Signal& s);
  // For loops: a first pass settles the filter on the signal's own end.
  void ApplyLooped(Signal& s);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A band-pass whose centre may move every sample (sweeps) without clicks.
class StateVariable {
 public:
  float BandPass(float x, double hz, double q);

 private:
  double low_ = 0, band_ = 0;
};

// Adds `in` times `gain` into `out` from frame `at`; with `wrap`, past the end continues at the start.
void Mix(Signal& out, const Signal& in, std::size_t at, float gain = 1.0f, bool wrap = false);
void MixAt(Signal& out, const Signal& in, double seconds, float gain = 1.0f, bool wrap = false);

// Feedback echo and a small room. With `wrap` the effect runs over the signal
// twice and keeps the second pass, so the tail at the end sounds at the start.
void Echo(Signal& s, double delaySeconds, float feedback, float wet, bool wrap = false);
void Reverb(Signal& s, float wet, float roomSize = 0.8f, bool wrap = false);

void Normalize(Signal& s, float peak);
void FadeOut(Signal& s, double seconds);  // ends a one-shot at exactly zero
float Peak(const Signal& s);

std::vector<std::int16_t> ToPcm16(const Signal& s);

}  // namespace soundgen
