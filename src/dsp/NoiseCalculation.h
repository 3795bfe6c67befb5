#pragma once
// The noise level of a band spectrum: a trimmed mean of its levels that leaves about the highest
// tenth out, so that echoes and carriers in the band do not raise it. Every signal-to-noise
// figure of the detector is a level minus this value.

#include <vector>

// Sorts A in place into ascending order (a bubble sort with early exit; equal values are never
// exchanged).
void SortAscending(std::vector<double>& A);

// Stores in Level the mean of the rnd(0.9 N) + 1 smallest values of Spectrum (all of them for
// N <= 15), or 0 for an empty Spectrum. Spectrum itself is left as it is.
void NoiseLevel(const std::vector<double>& Spectrum, double& Level);
