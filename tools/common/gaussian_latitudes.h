// The latitudes of a Gaussian grid: the zeros of the Legendre polynomial
// P_N, as degrees north, with the Gauss quadrature weights (their sum is 2).
#pragma once

#include <cstdint>
#include <span>

namespace companion {

// The most latitudes computed (the work grows with the square of N).
inline constexpr std::int64_t max_gaussian_latitudes = 8192;

// Fills latitudes (degrees, from the northernmost down) and weights, both of
// N = latitudes.size() elements, 1 <= N <= max_gaussian_latitudes.
void gaussian_latitudes(std::span<double> latitudes, std::span<double> weights);

}  // namespace companion
