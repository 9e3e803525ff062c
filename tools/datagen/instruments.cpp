// Synthesis of the instruments' sample data and their envelopes.
#include "tools/datagen/instruments.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/datagen/rng.hpp"

namespace datagen {
namespace {

constexpr double kTau = 6.283185307179586;
constexpr double kXmBaseRate = 8363.0;  // C-4 of a sample with no transpose plays at this rate
constexpr int kC4 = 49;                 // XM note number of C-4

double noteFrequency(int xmNote) { return 440.0 * std::pow(2.0, (xmNote - 58) / 12.0); }  // A-4 is note 58

// Sets relative note and finetune so that `referenceNote` plays the sample at `rate`.
void tuneSample(xm::Sample& sample, double rate, int referenceNote) {
  const double semitones = 12.0 * std::log2(rate / kXmBaseRate) + (kC4 - referenceNote);
  const long total = std::lround(semitones * 128.0);
  long relative = total >= 0 ? total / 128 : -((-total + 127) / 128);
  long fine = total - relative * 128;
  if (fine > 127) {
    fine -= 128;
    ++relative;
  }
  sample.relativeNote = static_cast<std::int8_t>(relative);
  sample.finetune = static_cast<std::int8_t>(fine);
}

// Stores floating frames (about -1..1) as 16-bit data, scaled so the loudest frame
// sits at `peak` of full scale.
std::vector<std::int16_t> toPcm16(const std::vector<double>& frames, double peak) {
  double loudest = 1e-9;
  for (double f : frames) loudest = std::max(loudest, std::abs(f));
  std::vector<std::int16_t> out(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double v = std::clamp(frames[i] / loudest * peak * 32767.0, -32767.0, 32767.0);
    out[i] = static_cast<std::int16_t>(std::lround(v));
  }
  return out;
}

xm::Envelope envelope(std::vector<xm::EnvelopePoint> points, int sustainPoint = -1) {
  xm::Envelope e;
  e.enabled = true;
  e.points = std::move(points);
  if (sustainPoint >= 0) {
    e.sustain = true;
    e.sustainPoint = static_cast<std::uint8_t>(sustainPoint);
  }
  return e;
}

xm::Instrument instrument(const char* name, xm::Sample sample, xm::Envelope volume, std::uint16_t fadeout) {
  xm::Instrument ins;
  ins.name = name;
  sample.name = name;
  ins.samples.push_back(std::move(sample));
  ins.noteSample.fill(0);
  ins.volumeEnvelope = std::move(volume);
  ins.fadeout = fadeout;
  return ins;
}

// One-pole filters for shaping noise.
struct LowPass {
  double state = 0, k = 0;
  LowPass(double cutoff, double rate) : k(1.0 - std::exp(-kTau * cutoff / rate)) {}
  double operator()(double x) { return state += k * (x - state); }
};
struct HighPass {
  LowPass low;
  HighPass(double cutoff, double rate) : low(cutoff, rate) {}
  double operator()(double x) { return x - low(x); }
};

// Brings the last `length` frames down to silence along half a cosine.
void fadeOut(std::vector<double>& frames, double length) {
  const std::size_t fade = std::min(frames.size(), static_cast<std::size_t>(length));
  for (std::size_t k = 0; k < fade; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(fade);  // 0 at the very end
    frames[frames.size() - 1 - k] *= 0.5 - 0.5 * std::cos(3.14159265358979 * t);
  }
}

// A drum sample: one shot at 44.1 kHz, played at C-4. Its last milliseconds fade to
// silence, so a player that stops at the sample's end does not click.
xm::Sample drumSample(std::vector<double> frames, double peak) {
  fadeOut(frames, 0.006 * 44100.0);
  xm::Sample sample;
  sample.data16 = toPcm16(frames, peak);
  tuneSample(sample, 44100.0, kC4);
  return sample;
}

// A kick with a short 50 Hz body that has died away before the next beat, and enough
// click and overtone for small speakers that cannot play its fundamental.
xm::Sample kick() {
  constexpr double kRate = 44100;
  const int n = static_cast<int>(0.38 * kRate);
  std::vector<double> f(static_cast<std::size_t>(n));
  Rng rng(101);
  double phase = 0;
  LowPass click(4000, kRate);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double freq = 50.0 + 110.0 * std::exp(-t / 0.025) + 320.0 * std::exp(-t / 0.004);
    phase += kTau * freq / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.08) * std::min(1.0, t / 0.0015);
    const double snap = click(rng.range(-1, 1)) * std::exp(-t / 0.005) * 2.6;
    f[static_cast<std::size_t>(i)] = std::tanh(2.0 * (body + snap));
  }
  return drumSample(std::move(f), 0.97);
}

xm::Sample snare() {
  constexpr double kRate = 44100;
  const int n = static_cast<int>(0.32 * kRate);
  std::vector<double> f(static_cast<std::size_t>(n));
  Rng rng(202);
  HighPass hp(900, kRate);
  LowPass lp(7000, kRate);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    phase += kTau * (175.0 + 60.0 * std::exp(-t / 0.01)) / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.05);
    const double noise = lp(hp(rng.range(-1, 1))) * std::exp(-t / 0.09);
    f[static_cast<std::size_t>(i)] = std::tanh(1.3 * (0.8 * body + 1.6 * noise)) * std::min(1.0, t / 0.001);
  }
  return drumSample(std::move(f), 0.95);
}

xm::Sample clap() {
  constexpr double kRate = 44100;
  const int n = static_cast<int>(0.38 * kRate);
  std::vector<double> f(static_cast<std::size_t>(n));
  Rng rng(303);
  HighPass hp(700, kRate);
  LowPass lp(3200, kRate);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    double env = std::exp(-std::max(0.0, t - 0.024) / 0.11) * (t >= 0.024 ? 1.0 : 0.0);
    for (double start : {0.0, 0.009, 0.017}) {
      if (t >= start && t < start + 0.012) env = std::max(env, std::exp(-(t - start) / 0.004));
    }
    f[static_cast<std::size_t>(i)] = lp(hp(rng.range(-1, 1))) * env;
  }
  return drumSample(std::move(f), 0.95);
}

// Metallic hat: six detuned square waves and noise through a high pass, gently
// saturated so that its loudness does not hang on a few peaks.
std::vector<double> metal(double seconds, double decay, std::uint64_t seed, double rate) {
  const int n = static_cast<int>(seconds * rate);
  std::vector<double> f(static_cast<std::size_t>(n));
  Rng rng(seed);
  HighPass hp1(4500, rate), hp2(7000, rate);
  const double partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    double square = 0;
    for (double p : partials) square += std::sin(kTau * p * 1.7 * t) > 0 ? 1.0 : -1.0;
    const double x = square * 0.12 + rng.range(-1, 1) * 0.8;
    f[static_cast<std::size_t>(i)] = std::tanh(3.0 * hp2(hp1(x))) * std::exp(-t / decay) * std::min(1.0, t / 0.0008);
  }
  return f;
}

// Additive tone: harmonics below `limit` of the given amplitude function, summed at
// exactly periodic phases so that loops of whole cycles are seamless.
using HarmonicShape = std::function<double(int harmonic, double seconds)>;

std::vector<double> additive(int cycleFrames, int cycles, int maxHarmonic, double rate, const HarmonicShape& shape,
                             std::uint64_t seed) {
  Rng rng(seed);
  std::vector<double> phases(static_cast<std::size_t>(maxHarmonic) + 1);
  for (double& p : phases) p = rng.range(0, kTau);
  const int n = cycleFrames * cycles;
  std::vector<double> f(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    const double cyclePos = static_cast<double>(i % cycleFrames) / cycleFrames;
    double sum = 0;
    for (int h = 1; h <= maxHarmonic; ++h) {
      const double a = shape(h, t);
      if (a != 0.0) sum += a * std::sin(kTau * h * cyclePos + phases[static_cast<std::size_t>(h)]);
    }
    f[static_cast<std::size_t>(i)] = sum;
  }
  return f;
}

// A tone whose brightness settles during an attack and then loops its last cycle.
xm::Sample pluckedTone(int referenceNote, int cycleFrames, int attackCycles, int maxHarmonic, const HarmonicShape& shape,
                       std::uint64_t seed, double peak) {
  const double rate = noteFrequency(referenceNote) * cycleFrames;
  // The shape stops changing where the loop begins, so the looped cycle repeats exactly.
  const double loopStart = cycleFrames * attackCycles / rate;
  const HarmonicShape settled = [&shape, loopStart](int h, double t) { return shape(h, std::min(t, loopStart)); };
  xm::Sample sample;
  sample.data16 = toPcm16(additive(cycleFrames, attackCycles + 1, maxHarmonic, rate, settled, seed), peak);
  sample.loopMode = xm::LoopMode::Forward;
  sample.loopStart = static_cast<std::uint32_t>(cycleFrames * attackCycles);
  sample.loopLength = static_cast<std::uint32_t>(cycleFrames);
  tuneSample(sample, rate, referenceNote);
  return sample;
}

// Low-pass weight of harmonic h of a tone whose cutoff sits at harmonic `cutoff`.
double rolloff(int h, double cutoff) {
  const double r = h / cutoff;
  return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

xm::Sample bass() {
  const int attack = 18;
  return pluckedTone(25, 512, attack, 96, [](int h, double t) {
    // A light sub and a brighter floor: the line should be heard through its
    // overtones where a speaker cannot play its fundamental.
    const double cutoff = 6.0 + 22.0 * std::exp(-t / 0.07);
    const double saw = 1.0 / h;
    const double square = h % 2 == 1 ? 0.9 / h : 0.0;
    const double sub = h == 1 ? 0.3 : 0.0;
    return (0.55 * saw + 0.45 * square + sub) * rolloff(h, cutoff);
  }, 7, 0.9);
}

xm::Sample arp() {
  return pluckedTone(61, 96, 30, 24, [](int h, double t) {
    const double cutoff = 3.0 + 12.0 * std::exp(-t / 0.05);
    return (h % 2 == 1 ? 1.0 : 0.35) / h * rolloff(h, cutoff);
  }, 8, 0.9);
}

// Detuned ensemble: three saws at k - 1, k and k + 1 cycles over the loop, so the
// loop of k cycles of the middle voice holds whole cycles of all three.
xm::Sample ensemble(int referenceNote, int cycleFrames, int cyclesPerLoop, double brightness, std::uint64_t seed) {
  const double rate = noteFrequency(referenceNote) * cycleFrames;
  const int n = cycleFrames * cyclesPerLoop;
  std::vector<double> f(static_cast<std::size_t>(n), 0.0);
  Rng rng(seed);
  const int voices[] = {cyclesPerLoop - 1, cyclesPerLoop, cyclesPerLoop + 1, 2 * cyclesPerLoop - 1};
  const double weights[] = {1.0, 0.8, 1.0, 0.25};
  const int maxHarmonic = cycleFrames / 5;
  for (int v = 0; v < 4; ++v) {
    std::vector<double> phases(static_cast<std::size_t>(maxHarmonic) + 1);
    for (double& p : phases) p = rng.range(0, kTau);
    std::vector<double> table(static_cast<std::size_t>(n));
    for (int h = 1; h <= maxHarmonic; ++h) {
      const double a = weights[v] / h * rolloff(h, brightness);
      const double step = kTau * h * voices[v] / n;
      for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] += a * std::sin(step * i + phases[static_cast<std::size_t>(h)]);
    }
  }
  xm::Sample sample;
  sample.data16 = toPcm16(f, 0.9);
  sample.loopMode = xm::LoopMode::Forward;
  sample.loopStart = 0;
  sample.loopLength = static_cast<std::uint32_t>(n);
  tuneSample(sample, rate, referenceNote);
  return sample;
}

// Lead: a pulse whose width sweeps once over the loop, blended with a saw.
xm::Sample lead() {
  const int referenceNote = 61;  // C-5
  const int cycleFrames = 64;
  const int cycles = 256;
  const double rate = noteFrequency(referenceNote) * cycleFrames;
  const int n = cycleFrames * cycles;
  const int maxHarmonic = 14;
  std::vector<double> f(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double width = 0.5 + 0.3 * std::sin(kTau * i / n);
    const double phase = static_cast<double>(i % cycleFrames) / cycleFrames;
    double sum = 0;
    for (int h = 1; h <= maxHarmonic; ++h) {
      const double pulse = 2.0 / (h * 3.14159265) * std::sin(3.14159265 * h * width) * std::cos(kTau * h * (phase - width / 2));
      const double saw = 0.6 / h * std::sin(kTau * h * phase);
      sum += (pulse + saw) * rolloff(h, 7.0);
    }
    f[static_cast<std::size_t>(i)] = sum;
  }
  xm::Sample sample;
  sample.data16 = toPcm16(f, 0.9);
  sample.loopMode = xm::LoopMode::Forward;
  sample.loopLength = static_cast<std::uint32_t>(n);
  tuneSample(sample, rate, referenceNote);
  return sample;
}

// Noise swept upwards in pitch and loudness over two bars: the build-ups' riser.
xm::Sample riser() {
  constexpr double kRate = 22050;
  const int n = static_cast<int>(3.84 * kRate);
  std::vector<double> f(static_cast<std::size_t>(n));
  Rng rng(909);
  double low = 0, band = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double cutoff = 300.0 * std::pow(24.0, t);
    const double k = 2.0 * std::sin(3.14159265 * std::min(cutoff, 5000.0) / kRate);
    // State-variable band pass, resonant.
    const double x = rng.range(-1, 1);
    low += k * band;
    const double high = x - low - 0.35 * band;
    band += k * high;
    f[static_cast<std::size_t>(i)] = band * (0.05 + 0.95 * t * t);
  }
  fadeOut(f, 0.06 * kRate);
  xm::Sample sample;
  sample.data16 = toPcm16(f, 0.9);
  tuneSample(sample, kRate, kC4);
  return sample;
}

}  // namespace

std::vector<xm::Instrument> synthesiseInstruments() {
  std::vector<xm::Instrument> all;
  // Each instrument's place in the stereo field travels with its sample, so every note
  // that names the instrument puts it back there.
  auto add = [&all](xm::Instrument instrument, std::uint8_t panning) {
    for (xm::Sample& sample : instrument.samples) sample.panning = panning;
    all.push_back(std::move(instrument));
  };
  const xm::Envelope drum = envelope({{0, 64}, {200, 64}});
  add(instrument("kick", kick(), drum, 0), 0x80);
  add(instrument("snare", snare(), drum, 0), 0x80);
  add(instrument("clap", clap(), drum, 0), 0x6C);
  add(instrument("closed hat", drumSample(metal(0.10, 0.03, 404, 44100), 0.9), drum, 0), 0xB4);
  add(instrument("open hat", drumSample(metal(0.5, 0.16, 405, 44100), 0.9), envelope({{0, 64}, {12, 40}, {40, 0}}), 0), 0xB4);
  add(instrument("crash", drumSample(metal(2.2, 0.7, 406, 44100), 0.9), envelope({{0, 64}, {30, 36}, {140, 0}}), 0), 0x58);
  add(instrument("bass", bass(), envelope({{0, 64}, {8, 50}, {40, 38}}, 2), 2500), 0x80);
  add(instrument("pad", ensemble(49, 128, 100, 7.0, 808), envelope({{0, 0}, {14, 54}, {30, 64}, {90, 56}}, 3), 700), 0x80);
  add(instrument("arpeggio", arp(), envelope({{0, 64}, {4, 40}, {16, 14}, {40, 0}}), 0), 0x58);
  xm::Instrument leadVoice = instrument("lead", lead(), envelope({{0, 40}, {2, 64}, {14, 50}}, 2), 1800);
  leadVoice.vibratoType = 0;
  leadVoice.vibratoSweep = 40;
  leadVoice.vibratoDepth = 6;
  leadVoice.vibratoRate = 12;
  add(std::move(leadVoice), 0x78);
  add(instrument("stab", ensemble(49, 128, 40, 16.0, 1111), envelope({{0, 64}, {5, 44}, {20, 18}, {50, 0}}), 0), 0x80);
  add(instrument("riser", riser(), drum, 0), 0x80);
  return all;
}

}  // namespace datagen
