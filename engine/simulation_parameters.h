// The user's run parameters: every number the physics reads, with the text the user
// typed for it, the ion and specimen names and the specimen mode. One record per engine;
// the dialogs write it, the run reads the numbers and prints the texts.
#pragma once

namespace zephos {

// Buffer sizes include the terminator: numeric texts hold 9 characters, the zoom text 15,
// the names 19.
inline constexpr int numberTextSize = 10;
inline constexpr int zoomTextSize = 16;
inline constexpr int nameTextSize = 20;

// How the specimen is given: by its numbers (the status line shows Tz, Tw and Rho) or by its
// name (the status line shows the name).
enum class SpecimenMode { numbers, named };

struct SimulationParameters {
    SpecimenMode specimenMode = SpecimenMode::numbers;
    SpecimenMode prevSpecimenMode = SpecimenMode::numbers;  // the mode when the last run ended
    double trajectoryZoom = 1.0;  // zooming factor F/100 for the plot scale
    int ionCount = 100;           // N, ions to simulate (1 to 10000)
    double ionZ = 31;             // Z1
    double targetZ = 14;          // Z2
    double ionMass = 69.723;      // M1, atomic weight
    double targetMass = 28.0855;  // M2, atomic weight
    double beamVoltageKv = 30;    // Eo, used as the ion energy in keV
    double densityGPerCc = 2.34;  // rho
    double tiltDeg = 0;           // 0 = normal incidence
    char ionName[nameTextSize] = "Ga (Gallium)";
    char eoText[numberTextSize] = "30";
    char nText[numberTextSize] = "100";
    char tzText[numberTextSize] = "14";
    char twText[numberTextSize] = "28.0855";
    char rhoText[numberTextSize] = "2.34";
    char tiltText[numberTextSize] = "0";
    char zoomText[zoomTextSize] = "100";
    char specimenName[nameTextSize] = "Silicon";
};

}  // namespace zephos
