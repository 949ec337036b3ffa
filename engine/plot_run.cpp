// The window's run: the plot layout, the frame, status line and scale bar of every pass,
// the ions followed by the transport with each flight drawn at once, the progress text,
// Escape, the out-of-frame restart question, the BS line and the end-of-run reset.
#include "engine/plot_run.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/text_buffer.h"

namespace zephos {

void PlotRun::takeClientSize(DrawingSurface& surface) {
    const ClientSize size = surface.clientSize();
    layout_.areaWidth = std::abs(size.width);
    layout_.areaHeight = std::abs(size.height);
}

void PlotRun::computePlotLayout(DrawingSurface& surface) {
    surface.beginRun();
    takeClientSize(surface);
    layout_.originX = static_cast<int>(layout_.areaWidth * 0.5);
    layout_.surfaceY = static_cast<int>(layout_.areaHeight * 0.15);
    layout_.bottomLimitY = layout_.areaHeight - 40;
}

void PlotRun::runSimulation(DrawingSurface& surface, SimulationParameters& parameters,
                            const SimulationParameters& snapshot) {
    prepareRun(surface, parameters);
    runTrajectories(surface, parameters, snapshot);
}

void PlotRun::prepareRun(DrawingSurface& surface, const SimulationParameters& parameters) {
    computePlotLayout(surface);
    runSeed_ = fixedSeed_ ? *fixedSeed_ : seedFromClock(arithmetic_.integerWidth);
    transport_.startStream(runSeed_);
    transport_.prepare(parameters);
    plotScaleNm_ = transport_.constants().plotScaleNm;
}

void PlotRun::endOfRunReset(SimulationParameters& p, const SimulationParameters& snapshot) {
    p.prevSpecimenMode = p.specimenMode;
    p.specimenMode = SpecimenMode::numbers;
    p.trajectoryZoom = 1.0;
    copyText(p.zoomText, "100");
    // Undoes the replacement made by an interruption; ionCount keeps the number done.
    copyText(p.nText, snapshot.nText);
}

namespace {

// The scale bar's length: whole nanometres; a length beyond what the whole-number form can
// hold (a near-vacuum's, 1e19 nm and more) in exponent form, "4e+19 nm".
void writeScaleLength(char (&label)[32], double nm) {
    if (nm < 1e18 && nm > -1e18) {
        appendInt(label, static_cast<long long>(nm));
        appendText(label, " nm");
    } else {
        std::snprintf(label, sizeof label, "%.0e nm", nm);
    }
}

}  // namespace

void PlotRun::drawTiltMark(DrawingSurface& surface) {
    layout_.drawOriginX = layout_.originX;
    layout_.drawOriginY = layout_.surfaceY;
    const double angle = degreesToRadians(parameters_->tiltDeg, arithmetic_.constantForm);
    const double t = std::sin(angle) / std::cos(angle) * 10;
    surface.drawColouredLine(layout_.originX - truncateToInt(t, pixelLimit), layout_.surfaceY - 10,
                             layout_.originX, layout_.surfaceY, red);
}

namespace {

// truncateToInt, written out here where a run calls it five times a flight.
inline int truncated(double v, int limit) {
    if (!(v == v)) return 0;
    if (v >= limit) return limit;
    if (v <= -static_cast<double>(limit)) return -limit;
    return static_cast<int>(v);
}

inline int pixelOffset(double v) { return truncated(v, pixelLimit); }

}  // namespace

void PlotRun::flushTrack() {
    if (trackCount_ == 0) return;
    const double ppn = layout_.pixelsPerNm;
    const int originX = layout_.drawOriginX, originY = layout_.drawOriginY;
    // Bright red at the beam energy fading to black at the cut-off.
    const RunConstants& constants = transport_.constants();
    const double cut = constants.cutoffReducedEnergy;
    const double span = constants.initialReducedEnergy - cut;
    int endX = trackEndX_, endY = trackEndY_;
    for (std::size_t i = 0; i < trackCount_; ++i) {
        const Flight& flight = flights_[i];
        TrackSegment& segment = track_[i];
        segment.x0 = flight.startGiven ? flight.x0 : endX;
        segment.y0 = flight.startGiven ? flight.y0 : endY;
        segment.x1 = endX = pixelOffset(flight.x1Nm * ppn) + originX;
        segment.y1 = endY = pixelOffset(flight.z1Nm * ppn) + originY;
        const double eps = flight.reducedEnergy;
        double v = 0;
        if (eps >= cut) v = 255 * std::sqrt((eps - cut) / span);
        segment.colour = Colour{static_cast<std::uint8_t>(truncated(v, INT_MAX) & 0xFF), 0, 0};
    }
    trackEndX_ = endX;
    trackEndY_ = endY;
    surface_->drawTrack(track_.data(), trackCount_);
    trackCount_ = 0;
}

void PlotRun::updateFrameBounds() {
    // A truncated offset lies within one pixel of the offset, so one pixel inside the frame's
    // limits (x from 10 to width - 10, z up to the bottom limit - 10) is inside after it.
    insideXLow_ = 10 + 1 - layout_.drawOriginX;
    insideXHigh_ = static_cast<double>(layout_.areaWidth) - 10 - 1 - layout_.drawOriginX;
    insideZHigh_ = static_cast<double>(layout_.bottomLimitY) - 10 - 1 - layout_.drawOriginY;
}

void buildStatusLine(char (&statusText)[statusTextSize], const SimulationParameters& p) {
    copyText(statusText, "  Eo(kV)=");
    appendText(statusText, p.eoText);
    appendText(statusText, ";  Ion=");
    appendText(statusText, p.ionName);
    if (p.specimenMode == SpecimenMode::numbers) {
        appendText(statusText, ";  Tz=");
        appendText(statusText, p.tzText);
        appendText(statusText, ";  Tw=");
        appendText(statusText, p.twText);
        appendText(statusText, ";  Rho=");
        appendText(statusText, p.rhoText);
    } else if (p.specimenMode == SpecimenMode::named) {
        appendText(statusText, ";  Specimen=");
        appendText(statusText, p.specimenName);
    }
    appendText(statusText, ";  Tilt(deg)=");
    appendText(statusText, p.tiltText);
    appendText(statusText, ";  Traj.No.=");
    appendText(statusText, p.nText);
}

bool PlotRun::askOutOfFrame(DrawingSurface& surface) {
    flushTrack();
    surface.drawText(300, layout_.areaHeight - 25, escapeHintText, white);
    const bool restart = surface.askRestartAtCoarserScale();
    takeClientSize(surface);   // the window may have been resized while the question was up
    updateFrameBounds();
    if (restart) {
        outOfFrameState_ = OutOfFrameState::answeredYes;
        restartRequested_ = true;
        plotScaleNm_ = plotScaleNm_ * 1.5;
        return true;
    }
    outOfFrameState_ = OutOfFrameState::answeredNo;
    surface.drawText(300, layout_.areaHeight - 25, escapeHintText, blue);
    return false;
}

// Kept out of the collision loop, which it would only make larger.
[[gnu::noinline]] bool PlotRun::flewElsewhere(const Position& from, const Position& to, double reducedEnergy,
                                              int pass) {
    const double ppn = layout_.pixelsPerNm;
    Flight& flight = flights_[trackCount_];
    flight.x1Nm = to.x;
    flight.reducedEnergy = reducedEnergy;
    if (pass == 1) {
        // The first flight is drawn from where the beam enters, to its end as it is; the next
        // one starts from that end held at the surface.
        flight.z1Nm = to.z;
        flight.startGiven = true;
        flight.x0 = pixelOffset(0 * ppn) + layout_.drawOriginX;
        flight.y0 = pixelOffset(0 * ppn) + layout_.drawOriginY;
        nextStartGiven_ = to.z < 0;
    } else {
        // Held at the surface; a flight starts where the one before it ended.
        flight.z1Nm = to.z < 0 ? 0 : to.z;
        flight.startGiven = nextStartGiven_;
        if (nextStartGiven_) {
            const double z0 = from.z < 0 ? 0 : from.z;
            flight.x0 = pixelOffset(from.x * ppn) + layout_.drawOriginX;
            flight.y0 = pixelOffset(z0 * ppn) + layout_.drawOriginY;
            nextStartGiven_ = false;
        }
    }
    if (++trackCount_ == trackBatch) flushTrack();
    if (outOfFrameState_ != OutOfFrameState::answeredNo) {
        const double x = to.x * ppn;
        const double z = to.z * ppn;
        if (!(x > insideXLow_ && x < insideXHigh_ && z < insideZHigh_)) {
            const int px = pixelOffset(x) + layout_.drawOriginX;
            const int pz = pixelOffset(z) + layout_.drawOriginY;
            if (px > layout_.areaWidth - 10 || px < 10 || pz > layout_.bottomLimitY - 10) {
                if (askOutOfFrame(*surface_)) return false;
            }
        }
    }
    return true;
}

void PlotRun::showBackscatterCoefficient(DrawingSurface& surface, int ionCount) {
    formatBackscatterLine(statusText_, statusTextSize, backscatterCount_, ionCount,
                          arithmetic_.constantForm);
    surface.drawText(330, layout_.areaHeight - 25, statusText_, black);
}

void PlotRun::runTrajectories(DrawingSurface& surface, SimulationParameters& parameters,
                              const SimulationParameters& snapshot) {
    surface_ = &surface;
    parameters_ = &parameters;
    outOfFrameState_ = OutOfFrameState::notAsked;
    restartRequested_ = false;
    for (;;) {
        surface.beginPass();
        takeClientSize(surface);

        layout_.pixelsPerNm = 100.0 / plotScaleNm_;
        surface.drawLine(20, layout_.surfaceY, layout_.areaWidth - 20, layout_.surfaceY);
        drawTiltMark(surface);
        updateFrameBounds();

        const int barPixels = truncateToInt(layout_.pixelsPerNm * plotScaleNm_, pixelLimit);
        char label[32] = "";
        writeScaleLength(label, plotScaleNm_);
        surface.drawLine(30, layout_.surfaceY + 10, 30 + barPixels, layout_.surfaceY + 10);
        surface.drawText(barPixels / 2 + 30, layout_.surfaceY + 20, label, black);

        buildStatusLine(statusText_, parameters);
        surface.drawText(5, 30, statusText_, black);
        surface.showWaitCursor();
        surface.drawText(300, layout_.areaHeight - 25, escapeHintText, blue);

        backscatterCount_ = 0;
        keyState_ = 0;
        // The window's few ions leave room for a finer unit than a batch run's.
        statistics_ = RangeStatistics(fixedPointUnit(plotScaleNm_, static_cast<std::uint64_t>(
                                                                       parameters.ionCount > 0 ? parameters.ionCount : 0)));
        bool interrupted = false;
        bool cutShort = false;
        // The progress text last drawn in red, while it still stands: an abandoned ion draws
        // none, so when the last ions are abandoned nothing would erase it.
        char standingProgress[sizeof statusText_] = "";
        int& i = trajectoryNumber_;
        for (i = 1; i <= parameters.ionCount;) {
            nextStartGiven_ = true;
            std::optional<IonEnd> end = transport_.follow(*this);
            flushTrack();
            if (!end) {
                cutShort = true;
                break;
            }
            // An ion drained by its flight's sub-steps is abandoned here like any other
            // below the tables: no progress text, not among the ions at rest.
            if (end->kind == IonEndKind::drained) end->kind = IonEndKind::abandoned;
            lastIonEnd_ = *end;
            statistics_.add(*end);
            if (end->kind == IonEndKind::backscattered) backscatterCount_ += 1;
            if (end->kind != IonEndKind::abandoned) {
                const int percent = static_cast<int>(i * 100.0 / parameters.ionCount);
                copyText(statusText_, "Trajectory (");
                appendInt(statusText_, percent);
                appendText(statusText_, "%)");
                // At 100 % the text is drawn in white, which leaves nothing to see.
                surface.drawText(150, layout_.areaHeight - 25, statusText_,
                                 percent < 100 ? red : white);
                copyText(standingProgress, percent < 100 ? statusText_ : "");
                if (keyState_ != 0) {
                    surface.drawText(150, layout_.areaHeight - 25, statusText_, white);
                    standingProgress[0] = '\0';
                    interrupted = true;
                    break;
                }
            }
            ++i;
        }

        if (!cutShort) {
            if (standingProgress[0] != '\0') {
                surface.drawText(150, layout_.areaHeight - 25, standingProgress, white);
            }
            if (interrupted) {
                // The count includes the trajectory during which Escape was seen.
                buildStatusLine(statusText_, parameters);
                surface.drawText(5, 30, statusText_, white);
                parameters.ionCount = i;
                copyText(parameters.nText, "");
                appendInt(parameters.nText, i);
                buildStatusLine(statusText_, parameters);
                surface.drawText(5, 30, statusText_, black);
            }
            surface.drawText(300, layout_.areaHeight - 25, escapeHintText, white);
            showBackscatterCoefficient(surface, parameters.ionCount);
        }
        surface.endPass();
        if (restartRequested_) {
            restartRequested_ = false;
            continue;
        }
        endOfRunReset(parameters, snapshot);
        surface_ = nullptr;
        parameters_ = nullptr;
        return;
    }
}

}  // namespace zephos
