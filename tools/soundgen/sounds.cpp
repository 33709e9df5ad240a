// The recipes. Tunes are written as notes on a beat grid; loops place every
// note and effect tail with wrap-around so the seam is inaudible.
#include "tools/soundgen/sounds.h"

#include <cmath>
#include <initializer_list>

namespace soundgen {
namespace {

// Synthesises every sound from tones, sweeps, bells and filtered noise. RenderPcm turns a recipe's
// length into a frame count, calls its renderer and converts the result to 16-bit samples. Each
// renderer mixes its voices into buffers of that many frames and calls Normalize last, because
// echo, reverb and fades change the level. Loops pass true to MixAt, Echo and Reverb so tails wrap
// round to the start; one-shots leave it out and fade their end instead. Noise is seeded with a
// constant and drawn in sequence, so adding or moving one noisy voice changes the ones after it.
struct Note {
  double beat;   // start
  double beats;  // held
  int midi;      // or, in a bass walk, semitones above the root
};

// ------------------------------------------------------------ shared voices

Signal Kick() { return RenderSweep(160, 48, 0.035, 0.16, 0.35, 1.0f); }

// Draws from the caller's noise, so each hit differs a little. The pitched sweep is mixed in after
// the band-pass, which would otherwise thin out its 220 to 180 Hz body.
Signal Snare(Noise& noise) {
  Signal s = RenderBurst(noise, 0.2, 0.055, 0.8f);
  Biquad::BandPass(1900, 0.8).Apply(s);
  Mix(s, RenderSweep(220, 180, 0.02, 0.05, 0.2, 0.5f), 0);
  return s;
}

Signal Hat(Noise& noise, float gain) {
  Signal s = RenderBurst(noise, 0.06, 0.014, gain);
  Biquad::HighPass(7000).Apply(s);
  return s;
}

// Pitch, decay and gain are left to the caller: Music stacks three fixed claps, Applause draws the
// values at random.
Signal Clap(Noise& noise, double hz, double tau, float gain) {
  Signal s = RenderBurst(noise, 0.07, tau, gain);
  Biquad::BandPass(hz, 1.2).Apply(s);
  return s;
}

// Two oscillators an octave apart through a low-pass: a soft brass or reed.
Signal Brass(double hz, double seconds, float gain, double cutoff, double vibrato = 0) {
  // The 0.55 here and the 0.45 below add up to 1, so `gain` is shared between the two oscillators.
  Tone a{.wave = Wave::SoftSquare, .hz = hz, .seconds = seconds,
         .envelope = {.attack = 0.02, .decay = 0.12, .sustain = 0.75, .release = 0.12}, .gain = gain * 0.55f,
         .vibratoHz = vibrato > 0 ? 5.0 : 0, .vibratoSemitones = vibrato};
  // Copied before the changes, so both oscillators keep the same envelope and vibrato and move as
  // one voice.
  Tone b = a;
  b.wave = Wave::Triangle;
  b.hz = hz / 2;
  b.gain = gain * 0.45f;
  Signal s = RenderTone(a);
  Mix(s, RenderTone(b), 0);
  Biquad::LowPass(cutoff).Apply(s);
  return s;
}

// ------------------------------------------------------------ music_runner

// 120 beats a minute, eight bars of four: 16 s.
constexpr double kRunnerBpm = 120;
// Recipes() takes the loop's length from this and the tempo, while MusicRunner's 16 half-bars, 8
// drum bars and tune are written out to fill 32 beats. Change one and the others must follow, or
// the loop gets a gap or overlaps itself.
constexpr double kRunnerBeats = 32;

Signal MusicRunner(std::size_t frames) {
  const double spb = 60.0 / kRunnerBpm;
  Noise noise(0x52554E4E4552ull);
  // Separate buffers let the echo reach the melody alone and the drums be turned down as a group
  // in the final mix.
  Signal melody(frames), chords(frames), bass(frames), drums(frames);

  // Half-bar chords: C C | G G | Am Am | F F | C C | G G | F G | C C.
  struct Chord {
    int root;
    int a, b, c;
  };
  // MIDI notes: the bass root, then three chord notes kept between 59 and 69 by inversion, so the
  // harmony moves in small steps.
  const Chord C{48, 60, 64, 67}, G{43, 59, 62, 67}, Am{45, 60, 64, 69}, F{41, 60, 65, 69};
  const Chord halves[16] = {C, C, G, G, Am, Am, F, F, C, C, G, G, F, G, C, C};
  for (int h = 0; h < 16; ++h) {
    const Chord& ch = halves[h];
    const double at = h * 2.0;
    // Root, root, octave: a bouncing bass.
    const Note walk[] = {{0.0, 0.45, 0}, {1.0, 0.3, 0}, {1.5, 0.4, 12}};
    for (const Note& w : walk) {
      // Here Note::midi is an offset from the root: over Am the octave is 45 + 12 = 57.
      Tone t{.wave = Wave::Triangle, .hz = MidiToHz(ch.root + w.midi), .seconds = w.beats * spb,
             .envelope = {.attack = 0.005, .decay = 0.15, .sustain = 0.5, .release = 0.05}, .gain = 0.55f};
      MixAt(bass, RenderTone(t), (at + w.beat) * spb, 1.0f, true);
    }
    // Long enough for the 0.12 s notes and their 0.06 s release. The stab is built and filtered
    // once, then placed on both off-beats of the half-bar.
    Signal stab(Frames(0.3));
    for (int note : {ch.a, ch.b, ch.c}) {
      Tone t{.wave = Wave::SoftSquare, .hz = MidiToHz(note), .seconds = 0.12,
             .envelope = {.attack = 0.003, .decay = 0.1, .sustain = 0.3, .release = 0.06}, .gain = 0.12f};
      Mix(stab, RenderTone(t), 0);
    }
    Biquad::LowPass(2200).Apply(stab);
    MixAt(chords, stab, (at + 0.5) * spb, 1.0f, true);
    MixAt(chords, stab, (at + 1.5) * spb, 1.0f, true);
  }

  const Note tune[] = {
      {0, 1, 76},    {1, 0.5, 79},  {1.5, 0.5, 76}, {2, 1, 72},    {3, 1, 74},                     // C
      {4, 1, 71},    {5, 0.5, 74},  {5.5, 0.5, 79}, {6, 1.5, 74},                                  // G
      {8, 1, 72},    {9, 0.5, 76},  {9.5, 0.5, 81}, {10, 1, 79},   {11, 1, 76},                    // Am
      {12, 1.5, 77}, {13.5, 0.5, 76}, {14, 1, 74},  {15, 1, 72},                                   // F
      {16, 0.5, 76}, {16.5, 0.5, 76}, {17, 1, 79},  {18, 1, 84},   {19, 0.5, 83}, {19.5, 0.5, 81}, // C
      {20, 1.5, 79}, {21.5, 0.5, 77}, {22, 1, 74},  {23, 1, 71},                                   // G
      {24, 1, 81},   {25, 1, 77},   {26, 1, 79},    {27, 1, 74},                                   // F G
      {28, 2, 72},   {30, 1, 67},   {31, 1, 71},                                                   // C
  };
  for (const Note& n : tune) {
    // Held for nine tenths of the written length, so a one-beat note lasts 0.45 s of its 0.5 s and
    // repeated notes, such as the two 76s at beat 16, stay apart.
    Tone lead{.wave = Wave::Triangle, .hz = MidiToHz(n.midi), .seconds = n.beats * spb * 0.9,
              .envelope = {.attack = 0.01, .decay = 0.2, .sustain = 0.6, .release = 0.12}, .gain = 0.35f,
              .vibratoHz = 5.5, .vibratoSemitones = 0.12};
    Tone air = lead;
    air.wave = Wave::Sine;
    air.hz *= 2;
    air.gain = 0.1f;
    Signal s = RenderTone(lead);
    Mix(s, RenderTone(air), 0);
    MixAt(melody, s, n.beat * spb, 1.0f, true);
  }
  // Runs once over the finished melody, 0.375 s behind it. Wrapping carries the echo of the last
  // notes into the first bar.
  Echo(melody, 0.75 * spb, 0.3f, 0.25f, true);

  // The kick uses no noise, so one rendering serves every hit; snares and hats are rendered afresh
  // each time.
  const Signal kick = Kick();
  for (int bar = 0; bar < 8; ++bar) {
    const double at = bar * 4.0;
    MixAt(drums, kick, at * spb, 1.0f, true);
    MixAt(drums, kick, (at + 2) * spb, 1.0f, true);
    // Bars 4 and 8 get an extra, softer kick half a beat after the second one, to lead into the
    // next phrase.
    if (bar % 4 == 3) MixAt(drums, kick, (at + 2.5) * spb, 0.7f, true);
    MixAt(drums, Snare(noise), (at + 1) * spb, 0.6f, true);
    MixAt(drums, Snare(noise), (at + 3) * spb, 0.6f, true);
    // Eighth notes, with the off-beats (odd e) louder than the beats.
    for (int e = 0; e < 8; ++e) MixAt(drums, Hat(noise, e % 2 ? 0.35f : 0.2f), (at + e * 0.5) * spb, 1.0f, true);
  }

  Signal out(frames);
  Mix(out, melody, 0);
  Mix(out, chords, 0);
  Mix(out, bass, 0);
  Mix(out, drums, 0, 0.5f);
  Reverb(out, 0.15f, 0.75f, true);
  Normalize(out, 0.7f);
  return out;
}

// ------------------------------------------------------------ Music

// 128 beats a minute, eight bars of four: 15 s. Bright mallet arpeggios over a pad.
constexpr double kMusicBpm = 128;
// 32 beats at 128 a minute are exactly 15 s. As in the runner's tune, the 16 half-bars and 8 bars
// below must fill this count.
constexpr double kMusicBeats = 32;

Signal Music(std::size_t frames) {
  const double spb = 60.0 / kMusicBpm;
  Noise noise(0x4D55534943ull);
  Signal mallets(frames), pad(frames), bass(frames), perc(frames);

  struct Chord {
    int root;
    int tones[5];  // arpeggio notes, low to high
  };
  const Chord G{43, {67, 71, 74, 79, 83}}, Em{40, {64, 67, 71, 76, 79}}, C{36, {64, 67, 72, 76, 79}},
      D{38, {66, 69, 74, 78, 81}};
  const Chord halves[16] = {G, G, Em, Em, C, C, D, D, G, G, Em, Em, C, D, G, G};
  const int pattern[4] = {0, 2, 1, 3};
  for (int h = 0; h < 16; ++h) {
    const Chord& ch = halves[h];
    const double at = h * 2.0;
    for (int e = 0; e < 4; ++e) {
      // Up in the first half-bar of each pair, answered higher in the second.
      const int idx = pattern[e] + (h % 2);
      MixAt(mallets, RenderBell(MidiToHz(ch.tones[idx]), 0.22, e == 0 ? 0.34f : 0.26f), (at + e * 0.5) * spb, 1.0f,
            true);
    }
    Tone b{.wave = Wave::Sine, .hz = MidiToHz(ch.root), .seconds = 0.7 * spb,
           .envelope = {.attack = 0.005, .decay = 0.3, .sustain = 0.35, .release = 0.1}, .gain = 0.6f};
    MixAt(bass, RenderTone(b), at * spb, 1.0f, true);
    // The same bass note an octave up and quieter, one and a half beats later, as a push into the
    // next half-bar.
    Tone b2 = b;
    b2.hz *= 2;
    b2.wave = Wave::Triangle;
    b2.gain = 0.2f;
    MixAt(bass, RenderTone(b2), (at + 1.5) * spb, 1.0f, true);
    // The pad holds each chord for as long as it lasts: a bar, or half of one.
    if (h == 0 || halves[h - 1].root != ch.root) {
      // Looks one half-bar ahead, so a chord is held for two at most: a run of three would need
      // more here. The C and D at 12 and 13 get one each.
      const double halvesHeld = (h + 1 < 16 && halves[h + 1].root == ch.root) ? 2 : 1;
      // Half a second longer than the chord's slot, so the release fades into the next chord
      // instead of being cut.
      Signal chord(Frames(halvesHeld * 2 * spb + 0.5));
      for (int k = 0; k < 3; ++k) {
        Tone t{.wave = Wave::Triangle, .hz = MidiToHz(ch.tones[k] - 12), .seconds = (halvesHeld * 2 - 0.4) * spb,
               .envelope = {.attack = 0.25, .decay = 0.3, .sustain = 0.8, .release = 0.4}, .gain = 0.1f};
        Mix(chord, RenderTone(t), 0);
      }
      Biquad::LowPass(1500).Apply(chord);
      MixAt(pad, chord, at * spb, 1.0f, true);
    }
  }
  for (int bar = 0; bar < 8; ++bar) {
    const double at = bar * 4.0;
    for (int beat : {1, 3}) {
      const double t = (at + beat) * spb;
      // Three claps 9 ms apart, at 1500, 1800 and 2100 Hz, sound like several hands instead of
      // one.
      for (int k = 0; k < 3; ++k) MixAt(perc, Clap(noise, 1500 + 300 * k, 0.008, 0.6f), t + 0.009 * k, 1.0f, true);
    }
    // Sixteen shakes to a bar, a quarter of a beat apart, with every other one at half the gain.
    for (int s = 0; s < 16; ++s) {
      Signal shaker = RenderBurst(noise, 0.05, 0.018, s % 2 ? 0.07f : 0.14f);
      Biquad::HighPass(5000).Apply(shaker);
      MixAt(perc, shaker, (at + s * 0.25) * spb, 1.0f, true);
    }
  }

  Signal out(frames);
  Mix(out, mallets, 0);
  Mix(out, pad, 0);
  Mix(out, bass, 0);
  Mix(out, perc, 0, 0.6f);
  Reverb(out, 0.2f, 0.78f, true);
  Normalize(out, 0.7f);
  return out;
}

// ------------------------------------------------------------ effects

// A snip of scissors: two short metallic clicks, the second a little higher.
Signal Cut(std::size_t frames) {
  Noise noise(0x435554ull);
  Signal out(frames);
  for (int k = 0; k < 2; ++k) {
    // Raises the noise band and the ringing tones together, so the second click is the same sound
    // at a higher pitch.
    const double up = k ? 1.12 : 1.0;
    Signal click = RenderBurst(noise, 0.05, 0.006, 1.0f);
    Biquad::BandPass(5200 * up, 1.5).Apply(click);
    // These frequencies are not multiples of a common audible pitch, which makes the ring metallic
    // rather than a note. Equal start and end pitches keep each sweep steady.
    for (double f : {3150.0, 4730.0, 6310.0, 8190.0})
      Mix(click, RenderSweep(f * up, f * up, 1.0, 0.018, 0.09, 0.25f), 0);
    MixAt(out, click, k * 0.09);
  }
  FadeOut(out, 0.01);
  Normalize(out, 0.85f);
  return out;
}

// A sparkle: rising bell tones with a little echo and a hiss of glitter.
Signal GetStars(std::size_t frames) {
  Noise noise(0x5354415253ull);
  Signal out(frames);
  const int notes[] = {84, 88, 91, 96, 100, 103};
  for (int i = 0; i < 6; ++i) {
    const double at = i * 0.06;
    // The bells start 0.06 s apart and grow from gain 0.5 to 0.9. The last starts at 0.3 s,
    // leaving most of the 1.2 s for ringing and echo.
    MixAt(out, RenderBell(MidiToHz(notes[i]), 0.35, 0.5f + 0.08f * static_cast<float>(i)), at);
    Signal glitter = RenderBurst(noise, 0.08, 0.02, 0.12f);
    Biquad::HighPass(8000).Apply(glitter);
    MixAt(out, glitter, at);
  }
  Echo(out, 0.11, 0.35f, 0.3f);
  Reverb(out, 0.15f);
  FadeOut(out, 0.15);
  Normalize(out, 0.8f);
  return out;
}

// A short major fanfare: a rising call, then the held tonic chord.
Signal LevelComplete(std::size_t frames) {
  Noise noise(0x574F4Eull);
  Signal out(frames);
  const double beat = 0.15;
  // Beats of 0.15 s: the last note starts at 1.05 s and is held 1.2 s, so it ends inside the
  // recipe's 2.6 s. It alone is longer than 3 beats and gets vibrato.
  const Note call[] = {{0, 0.8, 67}, {1, 0.8, 72}, {2, 0.8, 76}, {3, 2.6, 79}, {6, 0.8, 76}, {7, 8, 79}};
  for (const Note& n : call)
    MixAt(out, Brass(MidiToHz(n.midi), n.beats * beat, 0.5f, 2600, n.beats > 3 ? 0.12 : 0), n.beat * beat);
  for (int midi : {48, 60, 64, 67}) {
    Tone t{.wave = Wave::Triangle, .hz = MidiToHz(midi), .seconds = 1.1,
           .envelope = {.attack = 0.03, .decay = 0.3, .sustain = 0.7, .release = 0.35}, .gain = 0.2f};
    MixAt(out, RenderTone(t), 7 * beat);
  }
  // A drum hit under each of the two long notes, at 0.45 s and 1.05 s: a falling sweep for the
  // body and low-passed noise for the skin.
  for (double at : {3 * beat, 7 * beat}) {
    MixAt(out, RenderSweep(90, 62, 0.05, 0.3, 0.8, 0.6f), at);
    Signal skin = RenderBurst(noise, 0.1, 0.03, 0.25f);
    Biquad::LowPass(900).Apply(skin);
    MixAt(out, skin, at);
  }
  Reverb(out, 0.25f, 0.8f);
  FadeOut(out, 0.2);
  Normalize(out, 0.85f);
  return out;
}

// Applause: many random claps of band-passed noise over a soft crowd bed. Loops.
Signal Applause(std::size_t frames) {
  Noise noise(0x41504C4155ull);
  Signal out(frames);
  const double seconds = static_cast<double>(frames) / kRate;
  // 55 claps a second, so the 3 s recipe gets 165.
  const int claps = static_cast<int>(seconds * 55);
  for (int i = 0; i < claps; ++i) {
    // The clap may start anywhere in the loop; one that runs past the end carries on at the start.
    const double at = noise.Uniform(0, seconds);
    const double hz = noise.Uniform(900, 2600);
    const double tau = noise.Uniform(0.005, 0.012);
    const float gain = static_cast<float>(noise.Uniform(0.25, 1.0));
    MixAt(out, Clap(noise, hz, tau, gain), at, 1.0f, true);
  }
  Signal bed(frames);
  for (float& x : bed) x = 0.05f * noise.White();
  // The bed fills the buffer from end to end, so its filter has to join up across the seam. Single
  // claps can use the plain Apply, since they are wrapped when mixed.
  Biquad::LowPass(1200).ApplyLooped(bed);
  Mix(out, bed, 0);
  Reverb(out, 0.3f, 0.7f, true);
  Normalize(out, 0.8f);
  return out;
}

// A sad falling line, the last note sinking with a slow vibrato.
Signal Lose(std::size_t frames) {
  Signal out(frames);
  // Start and length are in seconds here, not beats: both are used below without scaling. The
  // notes come every 0.45 s, which puts the final one at 1.35 s.
  const Note line[] = {{0, 0.35, 67}, {0.45, 0.35, 66}, {0.9, 0.35, 65}};
  for (const Note& n : line) MixAt(out, Brass(MidiToHz(n.midi), n.beats, 0.5f, 1200), n.beat);
  Tone last{.wave = Wave::SoftSquare, .hz = MidiToHz(64), .seconds = 1.0,
            .envelope = {.attack = 0.03, .decay = 0.2, .sustain = 0.7, .release = 0.3}, .gain = 0.3f,
            .glide = -1.5, .vibratoHz = 4.5, .vibratoSemitones = 0.25};
  // Doubles the last note an octave down. As a copy it keeps the glide and vibrato, so the two
  // sink together.
  Tone low = last;
  low.wave = Wave::Triangle;
  low.hz /= 2;
  low.gain = 0.3f;
  Signal s = RenderTone(last);
  Mix(s, RenderTone(low), 0);
  Biquad::LowPass(1200).Apply(s);
  MixAt(out, s, 1.35);
  Reverb(out, 0.2f);
  FadeOut(out, 0.2);
  Normalize(out, 0.8f);
  return out;
}

// Coin blips: a short low one and a ringing high one.
Signal FlyCoins(std::size_t frames) {
  Signal out(frames);
  Tone first{.wave = Wave::SoftSquare, .hz = MidiToHz(83), .seconds = 0.06,
             .envelope = {.attack = 0.002, .decay = 0.02, .sustain = 0.8, .release = 0.01}, .gain = 0.5f};
  // With no sustain and a decay as long as the note, this one rings away, while the first is cut
  // short just before it at 0.07 s.
  Tone second{.wave = Wave::SoftSquare, .hz = MidiToHz(88), .seconds = 0.3,
              .envelope = {.attack = 0.002, .decay = 0.3, .sustain = 0.0, .release = 0.02}, .gain = 0.5f};
  MixAt(out, RenderTone(first), 0);
  MixAt(out, RenderTone(second), 0.07);
  Biquad::LowPass(6000).Apply(out);
  Echo(out, 0.09, 0.25f, 0.2f);
  FadeOut(out, 0.05);
  Normalize(out, 0.75f);
  return out;
}

// A soft click: a damped tick of tone and a breath of noise.
Signal UIClick(std::size_t frames) {
  Noise noise(0x434C49434Bull);
  Signal out(frames);
  Mix(out, RenderSweep(1500, 1500, 1.0, 0.006, 0.06, 0.8f), 0);
  Signal tick = RenderBurst(noise, 0.02, 0.002, 0.5f);
  Biquad::LowPass(3500).Apply(tick);
  Mix(out, tick, 0);
  FadeOut(out, 0.01);
  Normalize(out, 0.6f);
  return out;
}

// A whoosh of swept noise that lands on a thump.
Signal Whoosh(std::size_t frames) {
  Noise noise(0x44482D31ull);
  Signal out(frames);
  const double rise = 0.4;
  StateVariable sweep;
  // The second test keeps the writes inside the buffer if the recipe is ever made shorter than the
  // rise.
  for (std::size_t i = 0; i < Frames(rise) && i < frames; ++i) {
    const double u = static_cast<double>(i) / kRate / rise;
    // Rises by equal ratios, so the pitch climbs evenly to the ear: 300 Hz at the start, about 866
    // halfway, towards 2500 at the end. The level grows with u squared, so halfway it is only a
    // quarter of its peak.
    const double hz = 300.0 * std::pow(2500.0 / 300.0, u);
    out[i] = static_cast<float>(0.6 * u * u) * sweep.BandPass(noise.White(), hz, 2.0);
  }
  // Just before the rise ends at 0.4 s, so the thump overlaps the loudest noise and no gap is
  // heard.
  const double hit = 0.38;
  MixAt(out, RenderSweep(110, 45, 0.05, 0.15, 0.5, 0.9f), hit);
  Signal body = RenderBurst(noise, 0.15, 0.03, 0.6f);
  Biquad::LowPass(1500).Apply(body);
  MixAt(out, body, hit);
  FadeOut(out, 0.05);
  Normalize(out, 0.85f);
  return out;
}

}  // namespace

// Built on the first call and then shared. Name and folder go into the WAV's path exactly as
// spelled, so editing one moves the output file. The flag is true for the three renderers that
// wrap their tails, and must change together with them.
const std::vector<Recipe>& Recipes() {
  static const std::vector<Recipe> recipes = {
      {"music_runner", "NonLanguage", kRunnerBeats * 60.0 / kRunnerBpm, true, MusicRunner},
      {"Music", "NonLanguage", kMusicBeats * 60.0 / kMusicBpm, true, Music},
      {"Cut", "NonLanguage", 0.3, false, Cut},
      {"getSatrs", "NonLanguage", 1.2, false, GetStars},
      {"LevelComplete", "MultiLanguage/English", 2.6, false, LevelComplete},
      {"Aplodismentu", "NonLanguage", 3.0, true, Applause},
      {"lose", "MultiLanguage/English", 2.6, false, Lose},
      {"FlyCoins", "NonLanguage", 0.45, false, FlyCoins},
      {"UIClick", "NonLanguage", 0.08, false, UIClick},
      {"dh-1", "NonLanguage", 0.8, false, Whoosh},
  };
  return recipes;
}

std::vector<std::int16_t> RenderPcm(const Recipe& recipe) {
  const std::size_t frames = Frames(recipe.seconds);
  Signal s = recipe.render(frames);
  // Holds the sound to the recipe's exact length, whatever size the renderer returned; for a loop,
  // extra frames would break the seam.
  s.resize(frames);
  return ToPcm16(s);
}

}  // namespace soundgen
