// The universal potential's binary collision: Newton's method on the apsis equation kept
// inside a bracket, and the scattering integral by the Gauss-Mehler rule in a form that
// neither divides by the vanishing root nor subtracts two angles near pi.
#include "engine/universal/universal_potential.h"

#include <cmath>

namespace zephos::universal {

namespace {

// ZBL 1985 universal screening function: sum of c_i exp(-d_i x).
constexpr double screenC[4] = {0.18175, 0.50986, 0.28022, 0.028171};
constexpr double screenD[4] = {3.1998, 0.94229, 0.40290, 0.20162};

constexpr double pi = 3.14159265358979323846;

// phi(x) and its derivative in one pass over the exponentials.
void screeningWithSlope(double x, double& phi, double& slope) {
    phi = 0;
    slope = 0;
    for (int i = 0; i < 4; ++i) {
        const double term = screenC[i] * std::exp(-screenD[i] * x);
        phi += term;
        slope -= screenD[i] * term;
    }
}

// Nodes cos(psi_j) and psi_j = (j + 1/2) pi / (2N) of the midpoint rule on [0, pi/2], which
// is the Gauss-Chebyshev rule once u = cos psi takes out the 1/sqrt(1 - u^2) of the apsis.
struct MehlerNodes {
    double u[mehlerPoints];
    MehlerNodes() {
        for (int j = 0; j < mehlerPoints; ++j) u[j] = std::cos((j + 0.5) * pi / (2.0 * mehlerPoints));
    }
};

const MehlerNodes& mehlerNodes() {
    static const MehlerNodes nodes;
    return nodes;
}

}  // namespace

double screeningLengthAngstrom(double z1, double z2) {
    // 0.8854 = (9 pi^2 / 128)^(1/3), the Thomas-Fermi constant.
    return 0.8854 * bohrRadiusAngstrom / (std::pow(z1, 0.23) + std::pow(z2, 0.23));
}

double screeningFunction(double x) {
    double phi = 0;
    for (int i = 0; i < 4; ++i) phi += screenC[i] * std::exp(-screenD[i] * x);
    return phi;
}

double reducedEnergy(double energyEv, double z1, double m1, double z2, double m2,
                     double screeningAngstrom) {
    return screeningAngstrom * energyEv * m2 / ((m1 + m2) * z1 * z2 * coulombEvAngstrom);
}

double closestApproach(double eps, double b) {
    // f(x) = 1 - phi(x)/(x eps) - b^2/x^2 rises from below zero at x = b (or 0) to at least
    // zero at the Coulomb apsis, since phi <= 1.
    const double half = 0.5 / eps;
    double hi = half + std::sqrt(half * half + b * b);
    double lo = b;
    double x = hi;
    for (int iteration = 0; iteration < 100; ++iteration) {
        double phi, slope;
        screeningWithSlope(x, phi, slope);
        const double f = 1.0 - phi / (x * eps) - (b * b) / (x * x);
        if (f > 0) {
            hi = x;
        } else {
            lo = x;
        }
        const double df = (phi - x * slope) / (x * x * eps) + 2.0 * b * b / (x * x * x);
        double next = x - f / df;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 1e-13 * x) return next;
        x = next;
    }
    return x;
}

double scatteringAngleCm(double eps, double b) {
    const double x0 = closestApproach(eps, b);
    const double beta = b / x0;
    const double phi0 = screeningFunction(x0);
    // With u = x0/x the integrand's radicand is (1 - u^2) h(u), h = beta^2 + q(u), where
    // q = (phi(x0) - u phi(x0/u)) / (x0 eps (1 - u^2)) uses the apsis equation instead of
    // its rounded root; theta = pi - 2 beta Int du/sqrt((1-u^2) h) becomes
    // 2 Int_0^{pi/2} q / (sqrt(h) (sqrt(h) + beta)) dpsi, exact for small angles too.
    const MehlerNodes& nodes = mehlerNodes();
    double sum = 0;
    for (int j = 0; j < mehlerPoints; ++j) {
        const double u = nodes.u[j];
        const double q = (phi0 - u * screeningFunction(x0 / u)) / (x0 * eps * (1.0 - u * u));
        const double rootH = std::sqrt(beta * beta + q);
        sum += q / (rootH * (rootH + beta));
    }
    return 2.0 * sum * (pi / (2.0 * mehlerPoints));
}

double labAngle(double thetaCm, double m1, double m2) {
    return std::atan2(std::sin(thetaCm), std::cos(thetaCm) + m1 / m2);
}

double energyTransfer(double energyEv, double thetaCm, double m1, double m2) {
    const double s = std::sin(0.5 * thetaCm);
    return 4.0 * m1 * m2 / ((m1 + m2) * (m1 + m2)) * energyEv * s * s;
}

}  // namespace zephos::universal
