// The window's run: the plot of the ions an IonTransport follows, drawn live on a
// DrawingSurface. A run lays the plot out on the client area, seeds the stream (from the
// clock unless a seed is fixed) and prepares the transport; then every pass draws the
// surface line, tilt mark, scale bar and status line, follows the ions one by one with each
// flight drawn at once, shows the progress, watches Escape and asks the out-of-frame
// question, whose Yes starts the run over at a coarser scale; the last pass ends with the
// BS line and the end-of-run reset of the parameters.
//
// The run owns no parameters: the caller hands them in (the window program its own, after
// the Parameters dialog accepted them), and the run writes back what a run changes (the
// number done after Escape, the end-of-run reset).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "engine/build_arithmetic.h"
#include "engine/drawing_surface.h"
#include "engine/ion_statistics.h"
#include "engine/ion_transport.h"
#include "engine/simulation_parameters.h"

namespace zephos {

// Plot coordinates are held within this many pixels of the plot's origin: far beyond any
// window, so a held point still lies outside it, and near enough that adding the origin
// cannot overflow and a line to it stays short enough to draw.
inline constexpr int pixelLimit = 1 << 20;

inline constexpr int statusTextSize = 256;
inline constexpr const char* escapeHintText = "Press ESC key for interruption.";

// "BS coefficient = <v with two decimals>%" for the given counts; buffer of size bytes. The
// number is written from n / 100 computed in the given form (n the coefficient in hundredths
// of a percent); both forms give the same text for every n from 0 to 10000.
void formatBackscatterLine(char* buffer, int size, long long backscatterCount,
                           long long ionCount, ConstantForm form = ConstantForm::products);

// The status line of the plot for the parameters: Eo, the ion, the specimen (numbers or
// name), the tilt and the ion count as typed.
void buildStatusLine(char (&text)[statusTextSize], const SimulationParameters& parameters);

class PlotRun final {
public:
    // How the program running it computes: the int the clock seed is stored in, and the
    // form of the tilt mark's and the result line's constants.
    explicit PlotRun(BuildArithmetic arithmetic = {}) : arithmetic_(arithmetic) {}
    PlotRun(const PlotRun&) = default;
    PlotRun& operator=(const PlotRun&) = default;

    void setArithmetic(BuildArithmetic arithmetic) { arithmetic_ = arithmetic; }
    const BuildArithmetic& arithmetic() const { return arithmetic_; }
    // When set, replaces the clock seed of the next runs (0 to 32000).
    void setFixedSeed(std::optional<int> seed) { fixedSeed_ = seed; }

    // A whole run: preparation, trajectories, end-of-run reset. snapshot holds the texts the
    // Parameters dialog accepted; the reset restores the typed ion count from it.
    void runSimulation(DrawingSurface& surface, SimulationParameters& parameters,
                       const SimulationParameters& snapshot);
    // Layout, seed, tables and constants (the steps between the dialog and the loop).
    void prepareRun(DrawingSurface& surface, const SimulationParameters& parameters);
    // Every pass over the trajectories, restarts included, then the end-of-run reset.
    void runTrajectories(DrawingSurface& surface, SimulationParameters& parameters,
                         const SimulationParameters& snapshot);

    // The last run (or the one being run).
    const RangeStatistics& statistics() const { return statistics_; }  // of the last pass
    int backscatterCount() const { return backscatterCount_; }
    const char* statusText() const { return statusText_; }  // the BS line once a run ended
    double plotScaleNm() const { return plotScaleNm_; }
    int runSeed() const { return runSeed_; }
    const PlotLayout& layout() const { return layout_; }
    // The ion being followed (from 1) and the end of the last ion that ended.
    int trajectoryNumber() const { return trajectoryNumber_; }
    const IonEnd& lastIonEnd() const { return lastIonEnd_; }
    const IonTransport& transport() const { return transport_; }

private:
    BuildArithmetic arithmetic_;
    std::optional<int> fixedSeed_;
    int runSeed_ = 0;
    IonTransport transport_;
    PlotLayout layout_;
    double plotScaleNm_ = 0;
    OutOfFrameState outOfFrameState_ = OutOfFrameState::notAsked;
    bool restartRequested_ = false;
    int keyState_ = 0;  // the last Escape poll
    int backscatterCount_ = 0;
    char statusText_[statusTextSize] = "";
    RangeStatistics statistics_;
    int trajectoryNumber_ = 0;
    IonEnd lastIonEnd_;
    // Set while a pass runs.
    DrawingSurface* surface_ = nullptr;
    // An ion's flights as flown, turned into pixels when they are drawn; a few hundred for most
    // beams, a longer track is drawn in batches.
    struct Flight {
        double x1Nm = 0, z1Nm = 0, reducedEnergy = 0;
        bool startGiven = false;  // else it starts at the end pixel of the flight before
        int x0 = 0, y0 = 0;
    };
    static constexpr std::size_t trackBatch = 512;
    std::array<Flight, trackBatch> flights_;
    std::array<TrackSegment, trackBatch> track_;
    std::size_t trackCount_ = 0;
    bool nextStartGiven_ = true;          // the ion's next flight starts where its from says
    int trackEndX_ = 0, trackEndY_ = 0;   // the end pixel of the last flight drawn
    // A flight's end whose plot offsets (nm times pixels per nm) lie inside these is inside the
    // frame, whatever the truncation; only others are checked pixel by pixel.
    double insideXLow_ = 0, insideXHigh_ = 0, insideZHigh_ = 0;
    const SimulationParameters* parameters_ = nullptr;

    void computePlotLayout(DrawingSurface& surface);
    // The client size from the surface into the layout, after a call that may change it.
    void takeClientSize(DrawingSurface& surface);
    void drawTiltMark(DrawingSurface& surface);
    // Turns the waiting flights into pixels and colours and draws them; called before anything
    // else is drawn or asked, and at the end of every ion, so the picture is the one drawing each
    // flight at once would give.
    void flushTrack();
    // The inside bounds above, for the layout and client size as they are now.
    void updateFrameBounds();
    // The out-of-frame question; true when answered Yes.
    bool askOutOfFrame(DrawingSurface& surface);
    void showBackscatterCoefficient(DrawingSurface& surface, int ionCount);
    void endOfRunReset(SimulationParameters& parameters, const SimulationParameters& snapshot);

    // The transport's observer: the Escape poll of each pass, each flight drawn and the
    // out-of-frame check; false (a Yes to the question) ends the ion and the pass.
    friend class IonTransport;
    void passBegins() { keyState_ = surface_->pollEscapeKey(); }
    // Most flights only join the ion's track: inside the frame for sure, after the ion's first,
    // with room left in the batch. The others take flewElsewhere, kept out of the collision loop.
    bool flew(const Position& from, const Position& to, double reducedEnergy, int pass) {
        if (pass == 1 || nextStartGiven_ || trackCount_ + 1 == trackBatch ||
            (outOfFrameState_ != OutOfFrameState::answeredNo &&
             !(to.x * layout_.pixelsPerNm > insideXLow_ && to.x * layout_.pixelsPerNm < insideXHigh_ &&
               to.z * layout_.pixelsPerNm < insideZHigh_))) {
            return flewElsewhere(from, to, reducedEnergy, pass);
        }
        Flight& flight = flights_[trackCount_++];
        flight.x1Nm = to.x;
        flight.z1Nm = to.z < 0 ? 0 : to.z;   // held at the surface
        flight.reducedEnergy = reducedEnergy;
        flight.startGiven = false;
        return true;
    }
    bool flewElsewhere(const Position& from, const Position& to, double reducedEnergy, int pass);
};

}  // namespace zephos
