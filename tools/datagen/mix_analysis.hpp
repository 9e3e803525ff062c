// Measurements of a rendered module for checking the mix: integrated loudness as
// broadcast meters give it, sample peak, the side signal against the mid, the share
// of energy in frequency bands and the level of single channels played alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mixcheck {

// A module rendered to stereo floats, with the frame at which every song row began.
struct Rendering {
  int rate = 48000;
  std::vector<float> left, right;
  std::vector<long> rowStart;  // rowStart[r]: first frame of the r-th row in play order
};

// Renders the whole module with libopenmpt. `solo`, when not empty, lists the only
// channels heard. False with a message when the module does not load.
bool render(const std::vector<std::uint8_t>& moduleBytes, int rate, const std::vector<int>& solo, Rendering& out,
            std::string& error);

// First frame of row `row` (rows counted in play order), or the end for rows past it.
long frameOfRow(const Rendering& r, long row);

// Integrated loudness in LUFS over frames [first, last): K-weighted, 400 ms blocks with
// 75 % overlap, gated at -70 LUFS and 10 LU under the ungated mean. Needs 48 kHz.
double integratedLoudness(const Rendering& r, long first, long last);

// Largest absolute sample over both channels, as a fraction of full scale.
double samplePeak(const Rendering& r, long first, long last);

// Power of the side signal (L - R) / 2 against the mid (L + R) / 2, in dB.
double sideToMid(const Rendering& r, long first, long last);

// RMS of both channels over the 100 ms windows whose own RMS reaches -50 dBFS, in dBFS:
// the level of a part while it plays. -120 when it never plays.
double activeLevel(const Rendering& r, long first, long last);

// Share of the mid signal's energy in each band of `edgesHz` (n + 1 edges give n bands,
// each [edge k, edge k + 1)), from averaged Hann-windowed spectra; `peakHz` receives
// the frequency of the spectrum's largest bin.
std::vector<double> bandShares(const Rendering& r, long first, long last, const std::vector<double>& edgesHz,
                               double* peakHz = nullptr);

}  // namespace mixcheck
