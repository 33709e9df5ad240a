/*
 * Renders sounds sample by sample into float buffers and reshapes them in place. The Render
 * functions return fresh signals, Mix lays them into a longer one, filters and effects rewrite
 * that one, and ToPcm16 turns it into integers. Levels may pass 1 along the way, so Normalize
 * belongs before that last step, which clips. Noise and the filter objects keep state between
 * calls, so call order changes the samples, while Echo and Reverb start from silent delay lines
 * each time.
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace soundgen {
namespace {
constexpr double kTau = 2.0 * std::numbers::pi;
}

// Rounds to the nearest frame and treats negative times as zero: 0.25 s gives 11025.
std::size_t Frames(double seconds) { return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * kRate)); }

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::uint64_t Noise::Bits() {
  // The state only steps by a constant and the mixing works on a copy, so a seed of 0 works too.
  // Unsigned wraparound is intended.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Noise::Uniform(double lo, double hi) {
  const double unit = static_cast<double>(Bits() >> 11) * (1.0 / 9007199254740992.0);  // 53 bits
  return lo + (hi - lo) * unit;
}

float Oscillator(Wave wave, double phase) {
  // Keeps the fraction only, so callers may let the phase grow without limit; -0.25 becomes 0.75.
  phase -= std::floor(phase);
  switch (wave) {
    case Wave::Sine:
      return static_cast<float>(std::sin(kTau * phase));
    case Wave::Triangle:
      return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case Wave::SoftSquare:
      // A saturated sine: square-ish, but its edges are rounded so it does not buzz.
      return static_cast<float>(std::tanh(4.0 * std::sin(kTau * phase)) / std::tanh(4.0));
  }
  return 0.0f;
}

float Envelope::At(double t, double noteSeconds) const {
  // The strict comparisons also skip a stage of zero length, so neither division can be by zero.
  // With the defaults, u = 0.055 is halfway through the decay and gives 0.85.
  auto held = [&](double u) {
    if (u < attack) return u / attack;
    if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
    return sustain;
  };
  if (t < 0) return 0.0f;
  if (t < noteSeconds) return static_cast<float>(held(t));
  const double r = t - noteSeconds;
  if (r >= release) return 0.0f;
  // Release falls from the level actually reached, so a note ending mid-attack does not jump: with
  // the defaults, a 0.0025 s note releases from 0.5.
  return static_cast<float>(held(noteSeconds) * (1.0 - r / release));
}

Signal RenderTone(const Tone& tone) {
  Signal out(Frames(tone.seconds + tone.envelope.release));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The glide is linear in semitones and stays at its full value through the release; the tiny
    // minimum guards a zero-length note.
    double semis = tone.glide * std::min(1.0, t / std::max(tone.seconds, 1e-6));
    if (tone.vibratoHz > 0) semis += tone.vibratoSemitones * std::sin(kTau * tone.vibratoHz * t);
    out[i] = tone.gain * tone.envelope.At(t, tone.seconds) * Oscillator(tone.wave, phase);
    // Phase is accumulated rather than computed as hz * t, so a changing pitch bends the wave
    // without jumps.
    phase += tone.hz * std::pow(2.0, semis / 12.0) / kRate;
  }
  return out;
}

Signal RenderBell(double hz, double decay, float gain) {
  // Inharmonic ratios of a small struck bar; the upper ones fade first.
  constexpr std::array<double, 5> kRatio{1.0, 2.0, 2.76, 5.40, 8.93};
  constexpr std::array<double, 5> kLevel{1.0, 0.45, 0.35, 0.18, 0.08};
  Signal out(Frames(decay * 5.0));
  for (std::size_t k = 0; k < kRatio.size(); ++k) {
    const double f = hz * kRatio[k];
    // Skips partials from 19845 Hz up, which near or past half the sample rate would alias. At hz
    // = 3000 the 8.93 partial (26790 Hz) is dropped and the 5.40 one (16200 Hz) stays.
    if (f >= kRate * 0.45) continue;
    const double tau = decay / (1.0 + static_cast<double>(k));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / 0.002);
      out[i] += static_cast<float>(gain * kLevel[k] * attack * std::exp(-t / tau) * std::sin(kTau * f * t));
    }
  }
  return out;
}

Signal RenderSweep(double startHz, double endHz, double sweepTau, double decayTau, double seconds, float gain) {
  Signal out(Frames(seconds));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.001);
    out[i] = static_cast<float>(gain * attack * std::exp(-t / decayTau) * std::sin(kTau * phase));
    // From 150 to 50 Hz, the pitch is about 87 Hz after one sweepTau.
    phase += (endHz + (startHz - endHz) * std::exp(-t / sweepTau)) / kRate;
  }
  return out;
}

Signal RenderBurst(Noise& noise, double seconds, double tau, float gain) {
  Signal out(Frames(seconds));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min(1.0, t / 0.0008) * std::exp(-t / tau);
    // Draws one value per frame from the shared generator, so successive bursts differ and
    // reordering them changes both.
    out[i] = static_cast<float>(gain * env) * noise.White();
  }
  return out;
}

// The usual second-order (biquad) designs, normalised so a0 = 1.
Biquad Biquad::LowPass(double hz, double q) {
  Biquad b;
  // Needs q above 0 and hz below half of kRate; beyond that sin(w) turns negative and the filter
  // becomes unstable.
  const double w = kTau * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  b.b0_ = (1 - c) / 2 / a0;
  b.b1_ = (1 - c) / a0;
  b.b2_ = b.b0_;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::HighPass(double hz, double q) {
  Biquad b;
  const double w = kTau * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  b.b0_ = (1 + c) / 2 / a0;
  // The three b coefficients sum to zero, which removes any constant offset.
  b.b1_ = -(1 + c) / a0;
  b.b2_ = b.b0_;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::BandPass(double hz, double q) {
  Biquad b;
  const double w = kTau * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  // This scaling gives gain 1 at the centre whatever q is; q only sets the width.
  b.b0_ = alpha / a0;
  b.b1_ = 0;
  b.b2_ = -alpha / a0;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

float Biquad::Process(float x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // Shift the older value first, or x1_ and y1_ would be lost before being copied.
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return static_cast<float>(y);
}

void Biquad::Apply(Signal& s) {
  for (float& x : s) x = Process(x);
}

void Biquad::ApplyLooped(Signal& s) {
  for (float x : s) Process(x);
  Apply(s);
}

float StateVariable::BandPass(float x, double hz, double q) {
  // Capping hz at 7350 keeps f at 1 or below, as this filter form loses stability when f grows.
  const double f = 2.0 * std::sin(std::numbers::pi * std::min(hz, kRate / 6.0) / kRate);
  low_ += f * band_;
  const double high = x - low_ - band_ / q;
  band_ += f * high;
  return static_cast<float>(band_);
}

void Mix(Signal& out, const Signal& in, std::size_t at, float gain, bool wrap) {
  // Also protects the modulo below from a zero size.
  if (out.empty()) return;
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::size_t j = at + i;
    if (j >= out.size()) {
      if (!wrap) break;
      // With 100 frames in out, frame 105 lands on 5; an input longer than out goes round
      // repeatedly.
      j %= out.size();
    }
    out[j] += gain * in[i];
  }
}

void MixAt(Signal& out, const Signal& in, double seconds, float gain, bool wrap) {
  Mix(out, in, Frames(seconds), gain, wrap);
}

namespace {

// Runs `effect` (a stateful per-sample processor returning the wet part) over
// the signal; with `wrap`, a first pass warms the effect up on the same signal.
template <class Effect>
void RunEffect(Signal& s, float wet, bool wrap, Effect& effect) {
  // The warm-up output is discarded and the samples stay untouched, so the second pass hears the
  // same dry input.
  if (wrap)
    for (float x : s) effect(x);
  for (float& x : s) x += wet * effect(x);
}

// A delay line feeding back through a one-pole low-pass, so each repeat is duller than the last.
// Length must not be zero, and feedback must stay below 1 for the tail to die away.
class Comb {
 public:
  Comb(std::size_t length, float feedback, float damping) : buf_(length), feedback_(feedback), damp_(damping) {}
  float Process(float x) {
    const float y = buf_[i_];
    store_ = y * (1 - damp_) + store_ * damp_;
    buf_[i_] = x + store_ * feedback_;
    i_ = (i_ + 1) % buf_.size();
    return y;
  }

 private:
  std::vector<float> buf_;
  float feedback_, damp_, store_ = 0;
  std::size_t i_ = 0;
};

// Thickens the echoes: a single 1 comes out as -1 at once, then 1, 0.5, 0.25 and so on, one length
// apart.
class AllPass {
 public:
  explicit AllPass(std::size_t length) : buf_(length) {}
  float Process(float x) {
    const float b = buf_[i_];
    const float y = b - x;
    buf_[i_] = x + b * 0.5f;
    i_ = (i_ + 1) % buf_.size();
    return y;
  }

 private:
  std::vector<float> buf_;
  std::size_t i_ = 0;
};

}  // namespace

void Echo(Signal& s, double delaySeconds, float feedback, float wet, bool wrap) {
  // At least one frame, so the index and modulo stay valid for a zero delay.
  std::vector<float> line(std::max<std::size_t>(1, Frames(delaySeconds)));
  std::size_t i = 0;
  auto effect = [&](float x) {
    const float y = line[i];
    line[i] = x + y * feedback;
    i = (i + 1) % line.size();
    return y;
  };
  RunEffect(s, wet, wrap, effect);
}

void Reverb(Signal& s, float wet, float roomSize, bool wrap) {
  // Parallel combs into series all-passes; delay lengths in frames, mutually prime-ish.
  std::array<Comb, 4> combs{Comb(1557, roomSize, 0.25f), Comb(1617, roomSize, 0.25f), Comb(1491, roomSize, 0.25f),
                            Comb(1422, roomSize, 0.25f)};
  std::array<AllPass, 2> passes{AllPass(556), AllPass(225)};
  auto effect = [&](float x) {
    float y = 0;
    // Quartering the input offsets the summing of four combs.
    for (Comb& c : combs) y += c.Process(x * 0.25f);
    for (AllPass& p : passes) y = p.Process(y);
    return y;
  };
  RunEffect(s, wet, wrap, effect);
}

float Peak(const Signal& s) {
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  return peak;
}

void Normalize(Signal& s, float peak) {
  const float p = Peak(s);
  // A silent signal is left as it is, avoiding division by zero.
  if (p <= 0) return;
  for (float& x : s) x *= peak / p;
}

void FadeOut(Signal& s, double seconds) {
  const std::size_t n = std::min(s.size(), std::max<std::size_t>(1, Frames(seconds)));
  // Counts back from the end: with n = 4 the last gains are 0.75, 0.5, 0.25, 0. The minimum of one
  // frame zeroes the final sample even for a zero fade.
  for (std::size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

std::vector<std::int16_t> ToPcm16(const Signal& s) {
  std::vector<std::int16_t> out(s.size());
  // Clamping before scaling makes loud samples clip instead of wrapping round; the output spans
  // -32767 to 32767.
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

}  // namespace soundgen
