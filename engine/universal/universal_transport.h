// The universal model's transport of one ion in an amorphous single-element target below a
// planar surface at z = 0: free flights of the mean atomic spacing with Lindhard-Scharff or
// interpolated electronic loss, each followed by one binary collision in the ZBL potential.
#pragma once

#include <optional>
#include <string>

#include "engine/ion_statistics.h"
#include "engine/universal/electronic_stopping.h"
#include "engine/universal/uniform_stream.h"

namespace zephos::universal {

struct UniversalSetup {
    double ionZ = 31, ionMass = 69.723;       // Z1, M1 in u
    double targetZ = 14, targetMass = 28.0855;  // Z2, M2 in u
    double densityGPerCc = 2.34;
    double energyKeV = 30;
    double tiltDeg = 0;  // the beam's angle to the surface normal, in the x-z plane
    // Lindhard-Scharff alone agrees best with the independent codes on their cases.
    StoppingChoice stopping = StoppingChoice::lindhardScharff;
    double cutoffEv = 1;  // an ion below this energy is at rest
};

// What a user of the transport is told of each straight piece of an ion's path; positions
// in nm, z the depth below the surface.
class FlightObserver {
public:
    virtual ~FlightObserver() = default;
    virtual void flight(const double fromNm[3], const double toNm[3], double energyEv) = 0;
};

class UniversalTransport {
public:
    // Empty, with the reason in why, when the setup is outside what the model can run.
    static std::optional<UniversalTransport> prepare(const UniversalSetup& setup, std::string* why = nullptr);

    // One ion from the surface to its end, drawing from stream.
    IonEnd follow(UniformStream53& stream, FlightObserver* observer = nullptr) const;

    double freePathAngstrom() const { return freePath_; }
    double maxImpactAngstrom() const { return maxImpact_; }
    double atomsPerAngstrom3() const { return atomDensity_; }
    double screeningAngstrom() const { return screening_; }
    double reducedEnergyPerEv() const { return epsPerEv_; }
    const StoppingCoefficients& electronicCoefficients() const { return stopping_; }
    const UniversalSetup& setup() const { return setup_; }

    // An ion still moving after this many collisions is abandoned (it cannot happen with a
    // cut-off above zero unless the target is absurd; the cap keeps the loop finite).
    static constexpr int collisionLimit = 10'000'000;

private:
    UniversalSetup setup_;
    StoppingCoefficients stopping_;
    double atomDensity_ = 0;     // target atoms per Angstrom^3
    double freePath_ = 0;        // n^(-1/3)
    double maxImpact_ = 0;       // (pi n L)^(-1/2): one atom per cylinder of flight
    double screening_ = 0;       // a_U
    double epsPerEv_ = 0;        // reduced energy per eV of lab energy
};

}  // namespace zephos::universal
