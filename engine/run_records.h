// The plain records of a run: the constants derived from the parameters, the scattering
// tables, the stopping constants, the state of the ion being followed, and the plot's
// layout and question state.
#pragma once

namespace zephos {

// The engine's pi: seven decimals, used for every pi of the physics and the plot.
inline constexpr double enginePi = 3.1415927;

struct RunConstants {
    double beamAngle = 0;            // (90 - tilt) in rad: beam to surface plane
    double cosTilt = 0;              // initial direction of every ion
    double sinTilt = 0;
    double cutoffEnergyEV = 0;       // 25 eV: an ion below it has stopped
    double massRatio = 0;            // A = M2/M1
    double maxTransferFactor = 0;    // gamma = 4A/(1+A)^2
    double screeningLength = 0;      // a, universal screening length, Angstrom
    double reducedEnergyPerKeV = 0;  // LSS reduced energy of 1 keV, 1/keV
    double reducedRangeFactor = 0;   // reduced path length per micrometre
    double lindhardK = 0;            // kL of the electronic stopping
    double initialReducedEnergy = 0; // eps0 of the beam ions
    double cutoffReducedEnergy = 0;  // the 25 eV cut-off in reduced energy
    double screeningArea = 0;        // pi a^2, Angstrom^2
    double atomicRadiusAngstrom = 0; // radius of the volume of one specimen atom
    double atomicAreaAngstrom2 = 0;  // pi r^2
    double maxImpactCap = 0;         // (r/a)^2, largest reduced squared impact parameter
    double cappedFreePath = 0;       // 4r/3, flight once the impact parameter is capped, Angstrom
    double plotScaleNm = 0;          // length of the 100-pixel scale bar
};

// Rows of the cross-section table: 0 to 2000 (x from 1000 down to 1e-7), extended with
// the same formula to 2398 (energy row 1998 plus the 400 angle rows that the search may
// address), and guard rows below 0 for the search's overshoot (at most 10 rows below the
// energy row, which is 0 or more in the table regime).
inline constexpr int crossSectionLastRow = 2398;
inline constexpr int crossSectionGuardRows = 16;
inline constexpr int angleTableRows = 401;  // rows 0 to angleCount (400)

struct ScatteringTables {
    int pointsPerDecade = 0;       // rows per factor 10 of eps and of s
    double minSinHalfAngle = 0;    // sMin: the smallest s the tables cover
    int angleCount = 0;            // 400
    int searchSteps[4] = {};       // -50, -20, -5, -1
    double crossSectionStorage[crossSectionGuardRows + crossSectionLastRow + 1] = {};
    double cosLabTable[angleTableRows] = {};
    double sinLabTable[angleTableRows] = {};
    double transferTable[angleTableRows] = {};
    double pathCorrectionTable[angleTableRows] = {};

    // Row j of the cross-section table, j from -crossSectionGuardRows to crossSectionLastRow.
    double crossSection(int row) const { return crossSectionStorage[row + crossSectionGuardRows]; }
    const double* crossSectionRows() const { return crossSectionStorage + crossSectionGuardRows; }
};

struct StoppingConstants {
    double freePathUnit = 0;           // mean free path in nm for (p/a)^2 = 1
    double electronicCoefficient = 0;  // low-energy loss per nm for sqrt(eps) = 1
    double lowEnergyLimit = 0;         // only the low-energy loss up to here
    double highEnergyLimit = 0;        // only the high-energy loss above here
    double betheArgumentFactor = 0;    // x = factor x eps in the high-energy logarithm
    double betheCoefficient = 0;       // prefactor of the high-energy loss
    double betheCorrection = 0;        // term C of the high-energy logarithm
};

struct Position {
    double x = 0;  // nm, plot axis to the right
    double y = 0;  // nm, perpendicular to the plot
    double z = 0;  // nm, depth below the surface
};

// What bounds the impact parameter of the ion's collisions: the cross-section table, until
// it reaches the atomic radius, which then caps it for the rest of the trajectory.
enum class ImpactLimit { crossSection, atomicRadius };

struct IonState {
    double reducedEnergy = 0;
    Position position;
    Position previousPosition;
    double cosPolar = 1;   // direction to the +z axis
    double sinPolar = 0;
    double azimuth = 0;    // of the direction's projection in x-y, from +x, rad
    int collisionCount = 0;
    ImpactLimit impactLimit = ImpactLimit::crossSection;
    int energyIndex = 0;
    int scatterRegime = 2; // 1 analytic, 2 table
    int searchStart = 0;
    double maxImpact2 = 0;   // (p_max/a)^2
    double maxImpactNm = 0;  // p_max
    double sampledImpact2 = 0;
    double collisionAzimuth = 0;
    int collisionAzimuthDraw = 0;  // the raw value of the draw that gave collisionAzimuth
    int resampleImpact = 1;
    double cosLab = 1;
    double sinLab = 0;
    double transferFraction = 0;
    double pathCorrection = 0;
    double nuclearLoss = 0;
    double freePath = 0;       // nm
    double electronicLoss = 0; // reduced energy
    double meanFreePath = 0;   // nm
    double expDeviate = 0;
    int stepState = 1;
    double stepLoss = 0;
    // The flight's sub-steps took the energy below the tables: the ion is abandoned like
    // any other (no progress text), but it has come to rest where it stands.
    bool drained = false;
};

struct PlotLayout {
    int areaWidth = 0;     // the client area as the surface last gave it
    int areaHeight = 0;
    int originX = 0;       // where the beam enters
    int surfaceY = 0;      // the surface line
    int bottomLimitY = 0;
    int drawOriginX = 0;   // copies taken when the tilt mark is drawn
    int drawOriginY = 0;
    double pixelsPerNm = 0;
};

// The out-of-frame question of a run; after a No it is not asked again in the run.
enum class OutOfFrameState { notAsked, answeredYes, answeredNo };

}  // namespace zephos
