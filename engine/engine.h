// The simulation engine: one object holding every record of a run (parameters, constants,
// tables, random stream, ion state, plot layout, statistics) and the operations of a run,
// from its preparation down to a single collision.
//
// The program holds exactly one Engine for its life; the batch runner, tests and
// benchmarks make as many as they like. The engine uses only the standard library,
// draws only through DrawingSurface and throws nothing; it knows nothing of windows.
//
// A run: runSimulation(surface), once the caller has decided to run (the window program
// after the Parameters dialog accepted its values), or prepareRun(surface) then
// runTrajectories(surface). The Parameters dialog reads and writes engine.parameters and
// engine.parameterSnapshot.
#pragma once

#include <climits>
#include <optional>

#include "engine/build_arithmetic.h"
#include "engine/drawing_surface.h"
#include "engine/random_stream.h"
#include "engine/run_records.h"
#include "engine/simulation_parameters.h"

namespace zephos {

// Rounds to the nearest int, halves away from zero. Defined for every double: NaN gives 0
// and values beyond int are held at INT_MIN or INT_MAX.
int roundHalfAway(double x);

// Truncates toward zero, as a cast does, for every double: NaN gives 0 and values beyond
// -limit or limit are held there.
int truncateToInt(double x, int limit = INT_MAX);

// Plot coordinates are held within this many pixels of the plot's origin: far beyond any
// window, so a held point still lies outside it, and near enough that adding the origin
// cannot overflow and a line to it stays short enough to draw.
inline constexpr int pixelLimit = 1 << 20;

// The density the physics computes with: the typed density, but at least this. Below it
// the mean free path (about 1e-7 nm / rho) no longer fits a double and a run would never
// end; for such near-vacuum every length scales as 1 / rho alike, so the floor changes
// nothing but where the numbers stop.
inline constexpr double minimumComputedDensity = 1e-300;
double computedDensity(const SimulationParameters& p);

// Run preparation, each a pure function of its inputs.
RunConstants prepareRunConstants(const SimulationParameters& parameters);
double estimatePlotScale(const SimulationParameters& parameters, const RunConstants& constants,
                         double initialReducedEnergy);
StoppingConstants initStopping(const SimulationParameters& parameters,
                               const RunConstants& constants);
void initScatteringConstants(ScatteringTables& tables);
void buildCrossSectionTable(ScatteringTables& tables);
void buildAngleTables(ScatteringTables& tables, const RunConstants& constants);

// Electronic loss per nm at reduced energy eps.
double stoppingPower(const StoppingConstants& stopping, double eps);

// "BS coefficient = <v with two decimals>%" for the given counts; buffer of size bytes. The
// number is written from n / 100 computed in the given form (n the coefficient in hundredths
// of a percent); both forms give the same text for every n from 0 to 10000.
void formatBackscatterLine(char* buffer, int size, long long backscatterCount,
                           long long ionCount, ConstantForm form = ConstantForm::products);

// cos and sin of the angle phi = collisionAzimuth + pi (reduced by 2 pi when above it)
// for each of the 32768 draws that can give the azimuth; computed once per process.
struct CollisionPlaneTable {
    double cosPhi[32768];
    double sinPhi[32768];
};
const CollisionPlaneTable& collisionPlaneTable();

// The cosine and sine of the new polar angle computed by rotateDirection.
struct DirectionCosines {
    double cosPolar = 1;
    double sinPolar = 0;
};

inline constexpr int statusTextSize = 256;
inline constexpr const char* escapeHintText = "Press ESC key for interruption.";

class Engine {
public:
    // Filled by the Parameters dialog (or the batch runner's options).
    SimulationParameters parameters;
    SimulationParameters parameterSnapshot;  // the accepted texts; the end of a run restores nText
    bool ionAbandoned = false;  // the ion followed fell below the energy tables

    // How the program running this engine computes: the int the clock seed is stored in,
    // and the form of the tilt mark's and the result line's constants.
    BuildArithmetic arithmetic;

    // When set, replaces the clock seed of the next runs (0 to 32000).
    std::optional<int> fixedSeed;
    int runSeed = 0;  // the seed the last prepared run started from

    // Rebuilt by prepareRun, read-only during the trajectories.
    RunConstants constants;
    ScatteringTables tables;
    StoppingConstants stopping;
    RandomStream random;
    PlotLayout layout;

    // The trajectory loop.
    IonState ion;
    RunLoopState loop;
    int backscatterCount = 0;
    char statusText[statusTextSize] = "";
    RunStatistics statistics;

    // A whole run: preparation, trajectories, end-of-run reset.
    void runSimulation(DrawingSurface& surface);
    // Layout, seed, tables and constants (the steps between the dialog and the loop).
    void prepareRun(DrawingSurface& surface);
    // Every pass over the trajectories, restarts included, then the end-of-run reset.
    void runTrajectories(DrawingSurface& surface);
    void computePlotLayout(DrawingSurface& surface);
    void endOfRunReset();

    // Collision model.
    void computeEnergyIndex();
    void updateMaxImpact();
    void sampleCollision(double depthNm);
    void scatter(int regime);
    DirectionCosines rotateDirection(double phi);
    // rotateDirection for an angle already reduced, with its cosine and sine given.
    DirectionCosines turnDirection(double phi, double cosPhi, double sinPhi);

    // Energy loss and flight.
    void electronicStep(double lengthNm);
    void computeFlightPath();
    void scaleLossInside(double zEndNm, double zStartNm);

    // Plot.
    void drawTiltMark(DrawingSurface& surface);
    void drawTrackSegment(DrawingSurface& surface, double x0Nm, double z0Nm, double x1Nm,
                          double z1Nm);
    void buildStatusLine();
    void showBackscatterCoefficient(DrawingSurface& surface);

    enum class TrajectoryEnd { stopped, backscattered, abandoned, restart };
    // Follows one ion from its set-up to its end (restart: the scale question got Yes).
    TrajectoryEnd followIon(DrawingSurface& surface);

private:
    const CollisionPlaneTable* collisionPlane = &collisionPlaneTable();
    double cappedMaxImpactNm = 0;  // maxImpactNm once capped, set by prepareRun
    // updateMaxImpact without maxImpactNm, for the flight path, which never reads it.
    void updateMaxImpactSquared();
    void noDeflection();
    // The out-of-frame question; true when answered Yes.
    bool askOutOfFrame(DrawingSurface& surface);
    // The client size from the surface into the layout, after a call that may change it.
    void takeClientSize(DrawingSurface& surface);
    void recordTrajectoryEnd(TrajectoryEnd end);
};

}  // namespace zephos
