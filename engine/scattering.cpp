// The nuclear collision model: the universal cross-section table, the four angle tables,
// the energy row and maximum impact parameter, one collision with its draws, the
// deflection in the analytic and table regimes, and the turn of the flight direction.
#include <cmath>

#include "engine/engine.h"

namespace zephos {
namespace {

// Integrated universal (screened Coulomb) cross-section F(x), x = eps x s.
double crossSectionIntegral(double x) {
    const double a = 1.5, b = 3.05, c = 3.17;
    const double e = std::sqrt(4 * b - c * c);
    auto high = [&](double v) {
        return -1.0 / (4 * b * b) *
               ((b - 2 * a * c) * (std::log(v * v + c * v + b) - 2 * std::log(v)) +
                4 * a * b / v +
                (b * c - 2 * a * (c * c - 2 * b)) * (2 / e) * std::atan2(2 * v + c, e));
    };
    auto low = [](double v) {
        const double l = std::log(v);
        return 0.671 * l - 0.228 * l * l / 2 + 0.243 * l * l * l / 3 -
               0.117 * l * l * l * l / 4 - 0.562 * v;
    };
    if (x > 0.38) return -high(x);
    return -high(0.38) + low(0.38) - low(x);
}

}  // namespace

void initScatteringConstants(ScatteringTables& t) {
    t.searchSteps[0] = -50;
    t.searchSteps[1] = -20;
    t.searchSteps[2] = -5;
    t.searchSteps[3] = -1;
    // theta/2 = 0.573 degrees.
    t.minSinHalfAngle = std::sin(0.003183333333333333 * enginePi);
    t.pointsPerDecade = 200;
    t.angleCount = roundHalfAway(-std::log10(t.minSinHalfAngle) * t.pointsPerDecade);
}

void buildCrossSectionTable(ScatteringTables& t) {
    const double atTop = crossSectionIntegral(1000.0);
    double* rows = t.crossSectionStorage + crossSectionGuardRows;
    for (int j = -crossSectionGuardRows; j <= crossSectionLastRow; ++j) {
        if (j == 0) {
            rows[j] = 0.0;
            continue;
        }
        const double x = std::pow(10.0, 3 - static_cast<double>(j) / t.pointsPerDecade);
        rows[j] = crossSectionIntegral(x) - atTop;
    }
}

void buildAngleTables(ScatteringTables& t, const RunConstants& c) {
    const double a = c.massRatio, gamma = c.maxTransferFactor;
    for (int n = 1; n <= t.angleCount && n < angleTableRows; ++n) {
        const double s = std::pow(10.0, -static_cast<double>(n) / t.pointsPerDecade);
        const double s2 = s * s;
        t.pathCorrectionTable[n] = s / std::sqrt(1 - s2);
        t.transferTable[n] = gamma * s2;
        const double cosTheta = 1 - 2 * s2;
        const double cosLab = (1 + a * cosTheta) / std::sqrt(1 + 2 * a * cosTheta + a * a);
        t.cosLabTable[n] = cosLab;
        t.sinLabTable[n] = std::sqrt(1 - cosLab * cosLab);
    }
    // Head-on: a light ion comes straight back, a heavy one goes on.
    t.cosLabTable[0] = a > 1 ? -1.0 : 1.0;
    t.sinLabTable[0] = 0.0;
    t.transferTable[0] = gamma;
    t.pathCorrectionTable[0] = 0.0;
}

void Engine::computeEnergyIndex() {
    const int k = roundHalfAway((3 - std::log10(ion.reducedEnergy)) * tables.pointsPerDecade);
    ion.energyIndex = k;
    ion.scatterRegime = k < 0 ? 1 : 2;
    if (k > 10 * tables.pointsPerDecade - 2) ionAbandoned = true;  // below the tables
}

void Engine::updateMaxImpact() {
    updateMaxImpactSquared();
    if (ionAbandoned) return;
    if (ion.impactLimit == ImpactLimit::atomicRadius) {
        ion.maxImpactNm = cappedMaxImpactNm;  // the same expression for maxImpactCap
        return;
    }
    ion.maxImpactNm = std::sqrt(ion.maxImpact2 * constants.screeningArea / enginePi) * 0.1;
}

void Engine::updateMaxImpactSquared() {
    computeEnergyIndex();
    if (ionAbandoned) return;
    if (ion.impactLimit == ImpactLimit::atomicRadius) {
        ion.maxImpact2 = constants.maxImpactCap;
        if (ion.scatterRegime == 2) ion.searchStart = ion.energyIndex + tables.angleCount;
    } else {
        if (ion.scatterRegime == 1) {
            // Rutherford relation between b and s at sMin.
            const double eps = ion.reducedEnergy;
            const double sMin = tables.minSinHalfAngle;
            ion.maxImpact2 = 0.25 * std::pow(eps, -2.0) * (std::pow(sMin, -2.0) - 1);
        } else {
            ion.searchStart = ion.energyIndex + tables.angleCount;
            ion.maxImpact2 =
                tables.crossSection(ion.searchStart) - tables.crossSection(ion.energyIndex);
        }
        if (ion.maxImpact2 > constants.maxImpactCap) {
            ion.maxImpact2 = constants.maxImpactCap;
            ion.impactLimit = ImpactLimit::atomicRadius;
        }
    }
}

void Engine::noDeflection() {
    ion.cosLab = 1;
    ion.sinLab = 0;
    ion.transferFraction = 0;
    ion.pathCorrection = 0;
}

void Engine::sampleCollision(double z) {
    updateMaxImpact();
    if (ionAbandoned) return;
    ion.sampledImpact2 = random.nextUniform() * ion.maxImpact2;
    ion.collisionAzimuthDraw = random.nextDraw();
    ion.collisionAzimuth = 2 * enginePi * random.uniformDeviate;
    ion.resampleImpact = 1;
    if (ion.collisionCount == 0) {
        noDeflection();
    } else if (z >= ion.maxImpactNm) {
        scatter(ion.scatterRegime);
    } else {
        // Within one maximum impact parameter of the surface: is the partner inside?
        const double p = std::sqrt(random.nextUniform()) * ion.maxImpactNm;
        if (std::cos(ion.collisionAzimuth) * p * ion.sinPolar + z > 0) {
            ion.resampleImpact = 0;
            scatter(ion.scatterRegime);
        } else {
            noDeflection();
            ion.collisionCount -= 1;  // the loop counts it again after the step
        }
    }
}

void Engine::scatter(int regime) {
    if (ion.resampleImpact == 1) ion.sampledImpact2 = random.nextUniform() * ion.maxImpact2;
    if (regime == 1) {
        const double x = ion.sampledImpact2, a = constants.massRatio;
        const double eps = ion.reducedEnergy;
        const double q = std::pow(1 + x * eps * eps / a, -0.5);
        const double s2 = q * q;
        ion.transferFraction = constants.maxTransferFactor * s2;
        const double cosTheta = 1 - 2 * s2;
        ion.cosLab = (1 + a * cosTheta) / std::sqrt(1 + 2 * a * cosTheta + a * a);
        ion.sinLab = std::sqrt(1 - ion.cosLab * ion.cosLab);
        ion.pathCorrection = s2 < 1 ? q / std::sqrt(1 - s2) : 1719.0;
    } else {
        // Stepped search for the first row whose cross-section above the energy row does
        // not exceed the sampled (p/a)^2; a false comparison (also NaN) ends a stage.
        const double* rows = tables.crossSectionRows();
        const int k = ion.energyIndex;
        const double above = rows[k];
        const double x = ion.sampledImpact2;
        int j = ion.searchStart;
        for (int i = 0; i < 4; ++i) {
            const int d = tables.searchSteps[i];
            do {
                j += d;
            } while (rows[j] - above > x);
            if (i < 3) j -= d;
        }
        const int n = j - k + 1;
        if (n < 0) {
            ionAbandoned = true;
            return;
        }
        ion.cosLab = tables.cosLabTable[n];
        ion.sinLab = tables.sinLabTable[n];
        ion.transferFraction = tables.transferTable[n];
        ion.pathCorrection = tables.pathCorrectionTable[n];
    }
    ion.pathCorrection = ion.pathCorrection * std::sqrt(random.nextUniform());
}

namespace {

// One compiled copy serves the table and rotateDirection: the library's sincos and its
// separate cos and sin may differ in the last bit, so both must take the same path.
[[gnu::noinline]] void cosAndSin(double phi, double& c, double& s) {
    c = std::cos(phi);
    s = std::sin(phi);
}

}  // namespace

const CollisionPlaneTable& collisionPlaneTable() {
    static const CollisionPlaneTable table = [] {
        CollisionPlaneTable t;
        for (int raw = 0; raw < 32768; ++raw) {
            // The same expressions as sampleCollision, the loop and rotateDirection.
            const double azimuth = 2 * enginePi * ((raw + 0.5) * 0.000030517578125);
            double phi = azimuth + enginePi;
            if (phi > 2 * enginePi) phi -= 2 * enginePi;
            cosAndSin(phi, t.cosPhi[raw], t.sinPhi[raw]);
        }
        return t;
    }();
    return table;
}

DirectionCosines Engine::rotateDirection(double phi) {
    if (phi > 2 * enginePi) phi -= 2 * enginePi;
    double cosPhi = 0, sinPhi = 0;
    cosAndSin(phi, cosPhi, sinPhi);
    return turnDirection(phi, cosPhi, sinPhi);
}

DirectionCosines Engine::turnDirection(double phi, double cosPhi, double sinPhi) {
    const double twoPi = 2 * enginePi;
    const double cT = ion.cosPolar, sT = ion.sinPolar;
    const double psi0 = ion.azimuth;
    double cTn = cosPhi * sT * ion.sinLab + cT * ion.cosLab;
    if (std::fabs(cTn) > 1) cTn = cTn > 0 ? 1.0 : -1.0;
    const double sTn = std::sqrt(1 - cTn * cTn);
    const DirectionCosines turned{cTn, sTn};
    if (std::fabs(ion.sinLab) < 1e-20) {
        ion.azimuth = psi0;
        return turned;
    }
    if (std::fabs(sTn) <= 1e-20) return turned;
    const double sa = sinPhi * ion.sinLab / sTn;
    double alpha;
    if (std::fabs(sa) >= 1) {
        alpha = (sa > 0 ? 1.0 : -1.0) * enginePi * 0.5;
    } else {
        alpha = std::atan2(sa, std::sqrt(1 - sa * sa));
    }
    if (std::fabs(sT) < 1e-20) {
        // The old direction lay along the depth axis.
        ion.azimuth = phi + psi0;
        return turned;
    }
    // cd = (cosLab - cT cT') / (sT sT'); only its sign is used, and the denominator is
    // positive here, so the numerator decides. cd exactly 0 is taken as positive.
    const double sign = ion.cosLab - cT * cTn >= 0 ? 1.0 : -1.0;
    double psi = sign * alpha + (1 - sign) * enginePi * 0.5 + psi0;
    if (psi > twoPi) psi -= twoPi;
    ion.azimuth = psi;
    return turned;
}

}  // namespace zephos
