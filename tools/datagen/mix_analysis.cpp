// Rendering through libopenmpt and the mix measurements on the rendered frames.
#include "tools/datagen/mix_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

namespace mixcheck {
namespace {

// Plays a module into memory through libopenmpt and computes mix figures from the stored frames.
// render fills a Rendering with samples and row starts; frameOfRow turns song rows into frame
// numbers, which can bound the half-open range [first, last) that the measurements take. Those
// only read the Rendering and cut the range to the frames it holds. The level functions return
// -120 dB where they find nothing to measure, which keeps log10 away from zero.
constexpr double kPi = 3.14159265358979323846;

// The left channel's length stands for both, so left and right must be equally long.
long clampedEnd(const Rendering& r, long last) { return std::clamp(last, 0L, static_cast<long>(r.left.size())); }

// Direct-form biquad, run over one channel.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // Keeps the last two inputs and outputs between calls, so samples must arrive in order and each
  // channel needs its own instance. The older value is shifted first, or x1 and y1 would be lost.
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The two K-weighting stages at 48 kHz: a high shelf for the head and a high pass.
std::vector<double> kWeighted(const std::vector<float>& in, long first, long last) {
  // These coefficients hold for 48 kHz only; at another rate both curves would move in frequency.
  // The filters start from silence at `first`, not from the audio before it.
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  std::vector<double> out(static_cast<std::size_t>(std::max(0L, last - first)));
  for (long i = first; i < last; ++i) out[static_cast<std::size_t>(i - first)] = highPass(shelf(in[static_cast<std::size_t>(i)]));
  return out;
}

// In-place radix-2 forward transform without scaling. The size must be a power of two, as both the
// bit reversal and the doubling of `length` rely on it.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the input into bit-reversed order by counting j upwards from its top bit: for n = 8, j
  // runs 4, 2, 6, 1 and so on. Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> u = a[start + k], v = a[start + k + length / 2] * w;
        a[start + k] = u + v;
        a[start + k + length / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

bool render(const std::vector<std::uint8_t>& moduleBytes, int rate, const std::vector<int>& solo, Rendering& out,
            std::string& error) {
  // Reset first, so nothing of an earlier rendering remains. After a failure `out` may still hold
  // the frames read up to then, so the return value must be checked.
  out = Rendering{};
  out.rate = rate;
  try {
    openmpt::module_ext module(moduleBytes);
    if (!solo.empty()) {
      auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
      if (interactive == nullptr) {
        error = "libopenmpt offers no channel muting";
        return false;
      }
      // Channels count from 0 here, and each one not listed in `solo` is muted.
      for (std::int32_t c = 0; c < module.get_num_channels(); ++c)
        interactive->set_channel_mute_status(c, std::find(solo.begin(), solo.end(), c) == solo.end());
    }
    // Row number at which each order begins, so that order and row combine into one count: orders
    // of 64 and 32 rows begin at 0 and 64, and the next at 96.
    std::vector<long> orderRowBase;
    long rows = 0;
    for (std::int32_t o = 0; o < module.get_num_orders(); ++o) {
      orderRowBase.push_back(rows);
      rows += module.get_pattern_num_rows(module.get_order_pattern(o));
    }
    // The position is looked up once per chunk, so this size sets how finely row starts are known:
    // 32 frames are about 0.67 ms at 48 kHz.
    constexpr std::size_t kChunk = 32;
    float left[kChunk], right[kChunk];
    long lastRow = -1;
    while (true) {
      const std::int32_t order = module.get_current_order();
      if (order >= 0 && order < static_cast<std::int32_t>(orderRowBase.size())) {
        const long row = orderRowBase[static_cast<std::size_t>(order)] + module.get_current_row();
        // Rows passed over since the last look get the same start frame, which keeps rowStart
        // indexed by row without gaps. A jump back to earlier rows adds no entries.
        while (lastRow < row) {
          out.rowStart.push_back(static_cast<long>(out.left.size()));
          ++lastRow;
        }
      }
      const std::size_t count = module.read(rate, kChunk, left, right);
      if (count == 0) break;
      out.left.insert(out.left.end(), left, left + count);
      out.right.insert(out.right.end(), right, right + count);
    }
  } catch (const std::exception& e) {
    error = std::string("libopenmpt: ") + e.what();
    return false;
  }
  return true;
}

long frameOfRow(const Rendering& r, long row) {
  if (row < 0) return 0;
  if (row >= static_cast<long>(r.rowStart.size())) return static_cast<long>(r.left.size());
  return r.rowStart[static_cast<std::size_t>(row)];
}

double integratedLoudness(const Rendering& r, long first, long last) {
  last = clampedEnd(r, last);
  first = std::clamp(first, 0L, last);
  const std::vector<double> kl = kWeighted(r.left, first, last), kr = kWeighted(r.right, first, last);
  // At 48 kHz a block is 19200 frames and the hop 4800, so one second gives 7 blocks. A range
  // shorter than one block gives none and ends as -120.
  const long block = r.rate * 4 / 10, hop = r.rate / 10;
  std::vector<double> powers;
  for (long start = 0; start + block <= static_cast<long>(kl.size()); start += hop) {
    double sum = 0;
    for (long i = start; i < start + block; ++i) sum += kl[static_cast<std::size_t>(i)] * kl[static_cast<std::size_t>(i)] + kr[static_cast<std::size_t>(i)] * kr[static_cast<std::size_t>(i)];
    powers.push_back(sum / static_cast<double>(block));
  }
  auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-20)); };
  auto gatedMean = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double p : powers)
      if (loudness(p) > gate) sum += p, ++n;
    // Averages the powers, not their decibel values; 0 means that no block passed the gate.
    return n == 0 ? 0.0 : sum / n;
  };
  const double ungated = gatedMean(-70.0);
  if (ungated <= 0) return -120.0;
  // The second gate follows from the first mean: a mean of -14 sets it at -24, so quiet passages
  // do not pull the result down.
  return loudness(gatedMean(loudness(ungated) - 10.0));
}

double samplePeak(const Rendering& r, long first, long last) {
  last = clampedEnd(r, last);
  double peak = 0;
  for (long i = std::max(0L, first); i < last; ++i)
    peak = std::max({peak, std::fabs(static_cast<double>(r.left[static_cast<std::size_t>(i)])), std::fabs(static_cast<double>(r.right[static_cast<std::size_t>(i)]))});
  return peak;
}

double sideToMid(const Rendering& r, long first, long last) {
  last = clampedEnd(r, last);
  double side = 0, mid = 0;
  for (long i = std::max(0L, first); i < last; ++i) {
    const double a = r.left[static_cast<std::size_t>(i)], b = r.right[static_cast<std::size_t>(i)];
    side += (a - b) * (a - b) / 4.0;
    mid += (a + b) * (a + b) / 4.0;
  }
  if (mid <= 0) return -120.0;
  // Left 1 with right 0 gives equal side and mid power, so 0 dB. Identical channels have no side
  // power, and the floor of 1e-12 turns that into -120 dB.
  return 10.0 * std::log10(std::max(side / mid, 1e-12));
}

double activeLevel(const Rendering& r, long first, long last) {
  last = clampedEnd(r, last);
  const long window = r.rate / 10;
  const double gate = std::pow(10.0, -50.0 / 10.0);
  double sum = 0;
  long frames = 0;
  for (long start = std::max(0L, first); start + window <= last; start += window) {
    double power = 0;
    for (long i = start; i < start + window; ++i)
      power += r.left[static_cast<std::size_t>(i)] * r.left[static_cast<std::size_t>(i)] + r.right[static_cast<std::size_t>(i)] * r.right[static_cast<std::size_t>(i)];
    // Skipped windows add neither power nor frames, so a part that plays in 2 windows of 10 gets
    // the level of those two, undiluted by its rests.
    if (power / (2.0 * static_cast<double>(window)) < gate) continue;
    sum += power;
    frames += window;
  }
  if (frames == 0) return -120.0;
  return 10.0 * std::log10(sum / (2.0 * static_cast<double>(frames)));
}

std::vector<double> bandShares(const Rendering& r, long first, long last, const std::vector<double>& edgesHz, double* peakHz) {
  last = clampedEnd(r, last);
  constexpr std::size_t kSize = 4096;
  std::vector<double> spectrum(kSize / 2 + 1, 0.0);
  std::vector<std::complex<double>> buffer(kSize);
  // Windows overlap by half, so frames faded out at the edge of one window weigh fully near the
  // middle of the next. A range under 4096 frames yields only zero shares.
  for (long start = std::max(0L, first); start + static_cast<long>(kSize) <= last; start += kSize / 2) {
    for (std::size_t i = 0; i < kSize; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kSize);
      const std::size_t at = static_cast<std::size_t>(start) + i;
      buffer[i] = window * 0.5 * (static_cast<double>(r.left[at]) + r.right[at]);
    }
    fft(buffer);
    for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] += std::norm(buffer[k]);
  }
  std::vector<double> shares(edgesHz.size() > 1 ? edgesHz.size() - 1 : 0, 0.0);
  double total = 0;
  std::size_t loudest = 1;
  // Bin 0, the constant offset, is left out of both the total and the peak search. Bins lie rate /
  // 4096 apart, about 11.7 Hz at 48 kHz.
  for (std::size_t k = 1; k < spectrum.size(); ++k) {
    const double hz = static_cast<double>(k) * r.rate / kSize;
    // The total also counts bins outside the given edges, so the shares may add up to less than 1.
    total += spectrum[k];
    if (spectrum[k] > spectrum[loudest]) loudest = k;
    for (std::size_t b = 0; b < shares.size(); ++b)
      if (hz >= edgesHz[b] && hz < edgesHz[b + 1]) shares[b] += spectrum[k];
  }
  if (total > 0)
    for (double& s : shares) s /= total;
  if (peakHz) *peakHz = static_cast<double>(loudest) * r.rate / kSize;
  return shares;
}

}  // namespace mixcheck
