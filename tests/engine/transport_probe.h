// White-box access to a transport for the tests of the collision model and the energy loss:
// its ion, stream and abandonment flag, its prepared records, and its steps one by one.
#pragma once

#include <memory>

#include "engine/ion_transport.h"

namespace zephos {

struct TransportProbe {
    IonTransport transport;
    IonState& ion = transport.ion_;
    RandomStream& random = transport.random_;
    bool& ionAbandoned = transport.ionAbandoned_;
    const RunConstants& constants = transport.prepared_.constants;
    const ScatteringTables& tables = transport.prepared_.tables;
    const StoppingConstants& stopping = transport.prepared_.stopping;

    TransportProbe() = default;
    TransportProbe(const TransportProbe&) = delete;
    TransportProbe& operator=(const TransportProbe&) = delete;

    // The beam's energy replaced after preparation (a start the parameters cannot give),
    // with the start of every ion taken again from it.
    void setInitialReducedEnergy(double eps) {
        transport.prepared_.constants.initialReducedEnergy = eps;
        transport.start_ = ionStart(transport.prepared_);
    }

    void computeEnergyIndex() { transport.computeEnergyIndex(); }
    void updateMaxImpact() { transport.updateMaxImpact(); }
    void sampleCollision(double depthNm) { transport.sampleCollision(depthNm); }
    void scatter(int regime) { transport.scatter(regime); }
    DirectionCosines rotateDirection(double phi) { return transport.rotateDirection(phi); }
    DirectionCosines turnDirection(double phi, double cosPhi, double sinPhi) {
        return transport.turnDirection(phi, cosPhi, sinPhi);
    }
    void electronicStep(double lengthNm) { transport.electronicStep(lengthNm); }
    void computeFlightPath() { transport.computeFlightPath(); }
    void scaleLossInside(double zEndNm, double zStartNm) { transport.scaleLossInside(zEndNm, zStartNm); }
};

namespace test {

// A transport prepared for the parameters, on the window's stream from seed 1, no ion run.
inline std::unique_ptr<TransportProbe> preparedTransport(const SimulationParameters& p = SimulationParameters{}) {
    auto probe = std::make_unique<TransportProbe>();
    probe->transport.prepare(p);
    probe->transport.startStream(1);
    return probe;
}

}  // namespace test
}  // namespace zephos
