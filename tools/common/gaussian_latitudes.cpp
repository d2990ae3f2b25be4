#include "tools/common/gaussian_latitudes.h"

#include <cmath>
#include <numbers>

namespace companion {
namespace {

// P_N(x) and P_{N-1}(x) by the three-term recurrence.
void legendre(std::int64_t n, double x, double& pn, double& pn1) {
    double previous = 1.0, current = x;
    if (n == 0) current = 1.0;
    for (std::int64_t k = 2; k <= n; ++k) {
        const double next =
            (static_cast<double>(2 * k - 1) * x * current - static_cast<double>(k - 1) * previous) /
            static_cast<double>(k);
        previous = current;
        current = next;
    }
    pn = current;
    pn1 = previous;
}

// Newton's iteration on the colatitude theta, x = cos(theta): with sin(theta)
// taken from theta itself, the roots near the poles keep their full
// precision, which x alone (close to 1) would not.
double colatitude_root(std::int64_t n, double theta) {
    const double dn = static_cast<double>(n);
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double x = std::cos(theta), s = std::sin(theta);
        double pn = 0.0, pn1 = 0.0;
        legendre(n, x, pn, pn1);
        // dP_N/dtheta = -N (P_{N-1} - x P_N) / sin(theta)
        const double step = -(pn * s) / (dn * (pn1 - x * pn));
        theta -= step;
        if (std::fabs(step) < 1e-15) break;
    }
    return theta;
}

// w = 2 (1 - x^2) / (N P_{N-1}(x))^2 at a root x = cos(theta).
double weight(std::int64_t n, double theta, double x) {
    double pn = 0.0, pn1 = 0.0;
    legendre(n, x, pn, pn1);
    const double s = std::sin(theta);
    const double d = static_cast<double>(n) * pn1;
    return 2.0 * (s * s) / (d * d);
}

}  // namespace

void gaussian_latitudes(std::span<double> latitudes, std::span<double> weights) {
    const auto n = static_cast<std::int64_t>(latitudes.size());
    if (n < 1 || n > max_gaussian_latitudes || weights.size() != latitudes.size()) return;
    const double pi = std::numbers::pi;
    const double degrees = 180.0 / pi;
    for (std::int64_t k = 1; 2 * k <= n; ++k) {
        const double guess = pi * (static_cast<double>(k) - 0.25) / (static_cast<double>(n) + 0.5);
        const double theta = colatitude_root(n, guess);
        const double lat = 90.0 - theta * degrees;
        const double w = weight(n, theta, std::cos(theta));
        const auto north = static_cast<std::size_t>(k - 1), south = static_cast<std::size_t>(n - k);
        latitudes[north] = lat;
        latitudes[south] = -lat;
        weights[north] = weights[south] = w;
    }
    if (n % 2 == 1) {
        const auto equator = static_cast<std::size_t>(n / 2);
        latitudes[equator] = 0.0;
        weights[equator] = weight(n, pi / 2, 0.0);
    }
}

}  // namespace companion
