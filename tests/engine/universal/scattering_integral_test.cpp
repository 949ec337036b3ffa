// The universal potential's collision against computations written here from the physics
// alone: the scattering integral by adaptive quadrature, and elastic kinematics from
// momentum and energy conservation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/universal/universal_potential.h"

namespace zephos::universal {
namespace {

constexpr double pi = 3.14159265358979323846;

// The fit's coefficients as published (ZBL 1985, eq. 2-73).
double phiPublished(double x) {
    return 0.18175 * std::exp(-3.1998 * x) + 0.50986 * std::exp(-0.94229 * x) +
           0.28022 * std::exp(-0.4029 * x) + 0.028171 * std::exp(-0.20162 * x);
}

// Gauss-Legendre with 20 points (nodes by Newton's method on P_20), bisected until a panel
// and its two halves agree.
struct Legendre20 {
    double x[20], w[20];
    Legendre20() {
        for (int i = 0; i < 20; ++i) {
            double z = std::cos(pi * (i + 0.75) / 20.5), dp = 0;
            for (int k = 0; k < 100; ++k) {
                double p0 = 1, p1 = z;
                for (int n = 2; n <= 20; ++n) {
                    const double p2 = ((2 * n - 1) * z * p1 - (n - 1) * p0) / n;
                    p0 = p1;
                    p1 = p2;
                }
                dp = 20 * (z * p1 - p0) / (z * z - 1);
                const double step = p1 / dp;
                z -= step;
                if (std::fabs(step) < 1e-16) break;
            }
            x[i] = z;
            w[i] = 2 / ((1 - z * z) * dp * dp);
        }
    }
};

double panel(const std::function<double(double)>& f, double a, double b) {
    static const Legendre20 rule;
    double sum = 0;
    for (int i = 0; i < 20; ++i) sum += rule.w[i] * f(0.5 * (a + b) + 0.5 * (b - a) * rule.x[i]);
    return 0.5 * (b - a) * sum;
}

double adapt(const std::function<double(double)>& f, double a, double b, double whole, int depth) {
    const double m = 0.5 * (a + b);
    const double left = panel(f, a, m), right = panel(f, m, b);
    if (depth == 0 || std::fabs(left + right - whole) <= 1e-13 * (1 + std::fabs(whole))) return left + right;
    return adapt(f, a, m, left, depth - 1) + adapt(f, m, b, right, depth - 1);
}

double integrate(const std::function<double(double)>& f, double a, double b) {
    return adapt(f, a, b, panel(f, a, b), 30);
}

// theta = pi - 2 b Int_{x0}^inf dx / (x^2 sqrt(1 - phi(x)/(x eps) - b^2/x^2)), with u = x0/x
// and u = 1 - w^2, which leaves a finite integrand at the apsis. x0 by bisection, taken from
// the side where the radicand is not negative.
double directAngle(double eps, double b) {
    auto radicand = [&](double x) { return 1 - phiPublished(x) / (x * eps) - b * b / (x * x); };
    double lo = 1e-12, hi = 1.0;
    while (radicand(hi) < 0) hi *= 2;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (radicand(mid) < 0 ? lo : hi) = mid;
    }
    const double x0 = hi;
    auto integrand = [&](double w) {
        const double u = 1 - w * w;
        if (u <= 0) return 2 * w;  // x at infinity: the radicand is 1
        return 2 * w / std::sqrt(radicand(x0 / u));
    };
    // Below wMin the radicand is c w^2 to O(w^4), and closer to the apsis rounding would
    // swamp it: that piece is 2 wMin / sqrt(c).
    const double wMin = 1e-5;
    const double c = radicand(x0 / (1 - wMin * wMin)) / (wMin * wMin);
    const double integral = 2 * wMin / std::sqrt(c) + integrate(integrand, wMin, 1);
    return pi - 2 * (b / x0) * integral;
}

TEST(UniversalPotential, ScreeningFunctionIsTheFourExponentialFitNormalisedAtTheNucleus) {
    for (double x : {0.0, 0.1, 1.0, 5.0, 30.0}) EXPECT_DOUBLE_EQ(screeningFunction(x), phiPublished(x)) << x;
    EXPECT_NEAR(screeningFunction(0), 1.0, 2e-6);
    // 30 keV Ga on Si: 0.8854 a0 / (31^0.23 + 14^0.23).
    EXPECT_NEAR(screeningLengthAngstrom(31, 14), 0.8854 * 0.529177 / (std::pow(31, 0.23) + std::pow(14, 0.23)), 1e-6);
}

TEST(UniversalPotential, AngleAgreesWithDirectIntegrationOverReducedEnergiesAndImpacts) {
    int compared = 0;
    for (double eps : {1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1.0, 10.0, 100.0, 1e3, 1e4}) {
        for (double b : {0.0, 0.02, 0.1, 0.3, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0}) {
            const double model = scatteringAngleCm(eps, b);
            const double direct = b == 0 ? pi : directAngle(eps, b);
            EXPECT_NEAR(model, direct, 1e-3 * direct + 1e-7) << "eps " << eps << " b " << b;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 100);
}

TEST(UniversalPotential, ClosestApproachSolvesTheApsisEquation) {
    for (double eps : {1e-5, 0.1, 10.0, 1e4}) {
        for (double b : {0.0, 0.5, 10.0}) {
            const double x0 = closestApproach(eps, b);
            EXPECT_NEAR(1 - phiPublished(x0) / (x0 * eps) - b * b / (x0 * x0), 0, 1e-10) << eps << " " << b;
        }
    }
}

// Ion of mass m1 and speed 1 on an atom m2 at rest: in the centre-of-mass frame the ion
// keeps its speed m2/(m1+m2) and turns by thetaCm; back in the lab it has velocity
// V + that, with V = m1/(m1+m2).
TEST(UniversalPotential, LabAngleAndEnergyTransferFollowFromConservation) {
    for (double m1 : {1.008, 4.0026, 69.723}) {
        for (double m2 : {12.011, 28.0855, 196.97}) {
            for (double thetaCm : {0.001, 0.3, 1.5, 2.8, pi}) {
                const double centre = m1 / (m1 + m2), relative = m2 / (m1 + m2);
                const double vx = centre + relative * std::cos(thetaCm), vy = relative * std::sin(thetaCm);
                const double energy = 1000.0;  // 1/2 m1 1^2
                const double after = energy * (vx * vx + vy * vy);
                EXPECT_NEAR(energyTransfer(energy, thetaCm, m1, m2), energy - after, 1e-9 * energy);
                if (vx * vx + vy * vy > 1e-20) {
                    EXPECT_NEAR(labAngle(thetaCm, m1, m2), std::atan2(vy, vx), 1e-12) << m1 << " " << m2 << " " << thetaCm;
                }
            }
        }
    }
}

// The nuclear stopping cross-section 2 pi Int T(p) p dp from the model's angles against the
// universal nuclear stopping of ZBL 1985 (eq. 2-89, their fit to the same potential's
// integral, good to a few percent up to eps 30), in reduced units
// S_n(eps) = ln(1 + 1.1383 eps) / (2 (eps + 0.01321 eps^0.21226 + 0.19593 eps^0.5)).
TEST(UniversalPotential, NuclearStoppingFromTheAnglesIsZblUniversalStopping) {
    struct Point {
        double eps, tolerance;
    };
    for (const Point point : {Point{1e-4, 0.01}, Point{1e-2, 0.01}, Point{0.1, 0.01}, Point{1.0, 0.02}, Point{10.0, 0.05}}) {
        // In reduced units (a = 1, gamma E = 1): S_n = Int sin^2(theta/2) 2 pi b db / (pi eps) x eps.
        const int steps = 4000;
        const double lo = std::log(1e-6), hi = std::log(200.0);
        double sum = 0;
        for (int i = 0; i < steps; ++i) {
            const double b = std::exp(lo + (hi - lo) * (i + 0.5) / steps);
            const double s = std::sin(0.5 * scatteringAngleCm(point.eps, b));
            sum += s * s * 2 * pi * b * b * (hi - lo) / steps;
        }
        const double model = sum * point.eps / pi;
        const double e = point.eps;
        const double zbl = std::log(1 + 1.1383 * e) / (2 * (e + 0.01321 * std::pow(e, 0.21226) + 0.19593 * std::sqrt(e)));
        EXPECT_NEAR(model, zbl, point.tolerance * zbl) << "eps " << e;
    }
}

}  // namespace
}  // namespace zephos::universal
