// The trajectory loop with its live plot: the plot layout, the frame, status line and
// scale bar of every pass, the ions followed collision by collision with each flight
// drawn at once, the progress text, Escape, and the out-of-frame restart question.
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/text_buffer.h"

namespace zephos {

void Engine::takeClientSize(DrawingSurface& surface) {
    const ClientSize size = surface.clientSize();
    layout.areaWidth = std::abs(size.width);
    layout.areaHeight = std::abs(size.height);
}

void Engine::computePlotLayout(DrawingSurface& surface) {
    surface.beginRun();
    takeClientSize(surface);
    layout.originX = static_cast<int>(layout.areaWidth * 0.5);
    layout.surfaceY = static_cast<int>(layout.areaHeight * 0.15);
    layout.bottomLimitY = layout.areaHeight - 40;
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

void Engine::drawTiltMark(DrawingSurface& surface) {
    layout.drawOriginX = layout.originX;
    layout.drawOriginY = layout.surfaceY;
    const double angle = degreesToRadians(parameters.tiltDeg, arithmetic.constantForm);
    const double t = std::sin(angle) / std::cos(angle) * 10;
    surface.drawColouredLine(layout.originX - truncateToInt(t, pixelLimit), layout.surfaceY - 10,
                             layout.originX, layout.surfaceY, red);
}

void Engine::drawTrackSegment(DrawingSurface& surface, double x0, double z0, double x1,
                              double z1) {
    const double ppn = layout.pixelsPerNm;
    const int px0 = truncateToInt(x0 * ppn, pixelLimit) + layout.drawOriginX;
    const int py0 = truncateToInt(z0 * ppn, pixelLimit) + layout.drawOriginY;
    const int px1 = truncateToInt(x1 * ppn, pixelLimit) + layout.drawOriginX;
    const int py1 = truncateToInt(z1 * ppn, pixelLimit) + layout.drawOriginY;
    // Bright red at the beam energy fading to black at the cut-off.
    const double eps = ion.reducedEnergy;
    const double cut = constants.cutoffReducedEnergy;
    double v = 0;
    if (eps >= cut) v = 255 * std::sqrt((eps - cut) / (constants.initialReducedEnergy - cut));
    const Colour colour{static_cast<std::uint8_t>(truncateToInt(v) & 0xFF), 0, 0};
    surface.drawColouredLine(px0, py0, px1, py1, colour);
}

void Engine::buildStatusLine() {
    const SimulationParameters& p = parameters;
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

bool Engine::askOutOfFrame(DrawingSurface& surface) {
    surface.drawText(300, layout.areaHeight - 25, escapeHintText, white);
    const bool restart = surface.askRestartAtCoarserScale();
    takeClientSize(surface);   // the window may have been resized while the question was up
    if (restart) {
        loop.outOfFrameState = OutOfFrameState::answeredYes;
        loop.restartRequested = true;
        constants.plotScaleNm = constants.plotScaleNm * 1.5;
        return true;
    }
    loop.outOfFrameState = OutOfFrameState::answeredNo;
    surface.drawText(300, layout.areaHeight - 25, escapeHintText, blue);
    return false;
}

Engine::TrajectoryEnd Engine::followIon(DrawingSurface& surface) {
    IonState& s = ion;
    s.reducedEnergy = constants.initialReducedEnergy;
    s.collisionCount = 0;
    s.cosPolar = constants.cosTilt;
    s.sinPolar = constants.sinTilt;
    s.impactLimit = ImpactLimit::crossSection;
    s.drained = false;
    s.azimuth = 0;
    s.sinLab = 0;
    s.cosLab = 1;
    s.freePath = 0;
    s.electronicLoss = 0;
    loop.correctionLength = 0;
    loop.correctionGain = 0;
    s.meanFreePath = 0;
    loop.passNumber = 0;

    updateMaxImpact();
    if (ionAbandoned) return TrajectoryEnd::abandoned;
    // Start one maximum impact parameter above the surface, on the beam line.
    s.position.x = -s.maxImpactNm / (std::sin(constants.beamAngle) / std::cos(constants.beamAngle));
    s.position.y = 0;
    s.position.z = -s.maxImpactNm;
    s.previousPosition = s.position;

    for (loop.passNumber = 1;; ++loop.passNumber) {
        loop.keyState = surface.pollEscapeKey();
        s.reducedEnergy -= s.electronicLoss;  // the flight computed in the previous pass
        if (s.reducedEnergy <= constants.cutoffReducedEnergy) {
            return ionAbandoned ? TrajectoryEnd::abandoned : TrajectoryEnd::stopped;
        }
        sampleCollision(s.position.z);
        if (ionAbandoned) return TrajectoryEnd::abandoned;
        s.nuclearLoss = s.transferFraction * s.reducedEnergy;

        bool moves = true;
        if (s.impactLimit == ImpactLimit::atomicRadius) {
            // The atomic radius is taken in Angstrom and used unconverted as a length in nm.
            loop.correctionLength = constants.atomicRadiusAngstrom * s.pathCorrection;
            if (loop.correctionLength > s.freePath) {
                moves = false;
            } else {
                loop.correctionGain = std::sqrt(s.reducedEnergy) *
                                      stopping.electronicCoefficient * loop.correctionLength;
            }
        }
        if (moves) {
            s.reducedEnergy = s.reducedEnergy - s.nuclearLoss + loop.correctionGain;
            s.freePath = s.freePath - loop.correctionLength;
            s.collisionCount += 1;
            s.previousPosition = s.position;
            s.position.x += std::cos(s.azimuth) * s.freePath * s.sinPolar;
            s.position.y += std::sin(s.azimuth) * s.freePath * s.sinPolar;
            s.position.z += s.freePath * s.cosPolar;
            if (loop.passNumber == 1) {
                drawTrackSegment(surface, 0, 0, s.position.x, s.position.z);
            } else {
                const double z0 = s.previousPosition.z < 0 ? 0 : s.previousPosition.z;
                const double z1 = s.position.z < 0 ? 0 : s.position.z;
                drawTrackSegment(surface, s.previousPosition.x, z0, s.position.x, z1);
            }
            if (loop.outOfFrameState != OutOfFrameState::answeredNo) {
                const int px = truncateToInt(s.position.x * layout.pixelsPerNm, pixelLimit) + layout.drawOriginX;
                const int pz = truncateToInt(s.position.z * layout.pixelsPerNm, pixelLimit) + layout.drawOriginY;
                if (px > layout.areaWidth - 10 || px < 10 || pz > layout.bottomLimitY - 10) {
                    if (askOutOfFrame(surface)) return TrajectoryEnd::restart;
                }
            }
            if (s.position.z < -s.maxImpactNm) {
                backscatterCount += 1;
                return TrajectoryEnd::backscattered;
            }
        }
        // rotateDirection(collisionAzimuth + pi), with the cosine and sine of the angle
        // looked up by the draw that gave the azimuth.
        double phi = s.collisionAzimuth + enginePi;
        if (phi > 2 * enginePi) phi -= 2 * enginePi;
        const DirectionCosines turned = turnDirection(phi, collisionPlane->cosPhi[s.collisionAzimuthDraw],
                                                      collisionPlane->sinPhi[s.collisionAzimuthDraw]);
        s.cosPolar = turned.cosPolar;
        s.sinPolar = turned.sinPolar;
        computeFlightPath();
        scaleLossInside(s.position.z + s.freePath * s.cosPolar, s.position.z);
    }
}

void Engine::recordTrajectoryEnd(TrajectoryEnd end) {
    RunStatistics& r = statistics;
    r.ions += 1;
    r.collisionCount += ion.collisionCount;
    // The last pass of a stopped or abandoned ion ends before (or inside) its collision
    // step; a backscattered ion leaves after its step.
    const int lastPassSteps = end == TrajectoryEnd::backscattered ? 1 : 0;
    if (loop.passNumber > 0) r.collisionSteps += loop.passNumber - 1 + lastPassSteps;
    if (ionAbandoned || end == TrajectoryEnd::abandoned) {
        r.abandoned += 1;
    } else if (end == TrajectoryEnd::backscattered) {
        r.backscattered += 1;
    } else {
        const double z = ion.position.z, x = ion.position.x;
        r.addStoppedIon(z, x);
        if (r.stopped == 1 || z > r.maxDepthNm) r.maxDepthNm = z;
    }
}

void Engine::runTrajectories(DrawingSurface& surface) {
    loop.outOfFrameState = OutOfFrameState::notAsked;
    loop.restartRequested = false;
    for (;;) {
        surface.beginPass();
        takeClientSize(surface);

        layout.pixelsPerNm = 100.0 / constants.plotScaleNm;
        surface.drawLine(20, layout.surfaceY, layout.areaWidth - 20, layout.surfaceY);
        drawTiltMark(surface);

        const int barPixels = truncateToInt(layout.pixelsPerNm * constants.plotScaleNm, pixelLimit);
        char label[32] = "";
        writeScaleLength(label, constants.plotScaleNm);
        surface.drawLine(30, layout.surfaceY + 10, 30 + barPixels, layout.surfaceY + 10);
        surface.drawText(barPixels / 2 + 30, layout.surfaceY + 20, label, black);

        buildStatusLine();
        surface.drawText(5, 30, statusText, black);
        surface.showWaitCursor();
        surface.drawText(300, layout.areaHeight - 25, escapeHintText, blue);

        backscatterCount = 0;
        loop.keyState = 0;
        statistics = RunStatistics{};
        bool interrupted = false;
        bool cutShort = false;
        // The progress text last drawn in red, while it still stands: an abandoned ion draws
        // none, so when the last ions are abandoned nothing would erase it.
        char standingProgress[sizeof statusText] = "";
        int& i = loop.trajectoryNumber;
        for (i = 1; i <= parameters.ionCount;) {
            const TrajectoryEnd end = followIon(surface);
            if (end == TrajectoryEnd::restart) {
                cutShort = true;
                break;
            }
            recordTrajectoryEnd(end);
            if (!ionAbandoned) {
                const int percent = static_cast<int>(i * 100.0 / parameters.ionCount);
                copyText(statusText, "Trajectory (");
                appendInt(statusText, percent);
                appendText(statusText, "%)");
                // At 100 % the text is drawn in white, which leaves nothing to see.
                surface.drawText(150, layout.areaHeight - 25, statusText,
                                 percent < 100 ? red : white);
                copyText(standingProgress, percent < 100 ? statusText : "");
                if (loop.keyState != 0) {
                    surface.drawText(150, layout.areaHeight - 25, statusText, white);
                    standingProgress[0] = '\0';
                    interrupted = true;
                    break;
                }
            }
            ionAbandoned = false;
            ++i;
        }

        if (!cutShort) {
            if (standingProgress[0] != '\0') {
                surface.drawText(150, layout.areaHeight - 25, standingProgress, white);
            }
            if (interrupted) {
                // The count includes the trajectory during which Escape was seen.
                buildStatusLine();
                surface.drawText(5, 30, statusText, white);
                parameters.ionCount = i;
                copyText(parameters.nText, "");
                appendInt(parameters.nText, i);
                buildStatusLine();
                surface.drawText(5, 30, statusText, black);
            }
            surface.drawText(300, layout.areaHeight - 25, escapeHintText, white);
            showBackscatterCoefficient(surface);
        }
        surface.endPass();
        if (loop.restartRequested) {
            loop.restartRequested = false;
            continue;
        }
        endOfRunReset();
        return;
    }
}

}  // namespace zephos
