// One pass of every lane as vector arithmetic: the exact engine's followIon pass (collision,
// step, turn, flight with its sub-steps, the loss inside the specimen) with the branches of
// the lanes as masks and blends. Included by each kernel's file inside its own unnamed
// namespace, after it has defined for its instruction set:
//   W, the lanes; vd, W doubles; vm, W 64-bit masks; vi, W 32-bit ints (GCC vectors);
//   vsqrt, gatherDoubles, gatherInts, laneBits (a mask's lanes as bits), and
//   log10v and sincosv, the vector functions, and angleOfSine(s) for |s| < 1: the angle
//   atan2(s, sqrt(1 - s^2)) the exact engine turns by, which is asin(s); and
//   fillRawsTarget, the instructions the stream's fill may use besides the kernel's; and
//   exactArithmetic: true where the pass must give the exact engine's ions to the last bit
//   (the scalar kernel), false where it may take a shorter form of a test that differs only
//   where its two sides agree to the last bits (the vector kernels, which agree with each
//   other whatever the form).
// Every quantity a lane reports at its end (position, energy, collisions) and its draws
// change only while the lane is live, so an ion that ends in a pass keeps its end state.
// Also the chunk streams' raw values, W words of SplitMix64 at once.

constexpr double lanePi = zephos::enginePi;  // the engine's own value

inline vd splat(double v) { return vd{} + v; }
inline vd loadDoubles(const double* p) {
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void storeDoubles(double* p, vd v) { __builtin_memcpy(p, &v, sizeof v); }
inline vm loadMask(const long long* p) {
    vm v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void storeMask(long long* p, vm v) { __builtin_memcpy(p, &v, sizeof v); }
inline vd absolute(vd v) { return v < 0 ? -v : v; }
inline vi toInts(vd v) { return __builtin_convertvector(v, vi); }
inline vd toDoubles(vi v) { return __builtin_convertvector(v, vd); }
inline vi narrow(vm m) { return __builtin_convertvector(m, vi); }

// roundHalfAway for values well within int: the truncation and the remainder are exact.
inline vd roundHalfAwayV(vd t) {
    const vd whole = toDoubles(toInts(t));
    const vd rest = t - whole;
    return whole + (rest >= 0.5 ? splat(1.0) : splat(0.0)) - (rest <= -0.5 ? splat(1.0) : splat(0.0));
}

struct PassKernel {
    zephos::lanes::LaneBlock& b;
    vm live;
    unsigned ended = 0;
    vi rawIndex;  // each lane's next raw draw in b.raws

    // z at least one maximum impact parameter deep, without waiting for its square root:
    // z >= 0.1 sqrt(m2 area / pi) as 100 pi z^2 >= m2 area, which differs only where the
    // two sides agree to the last bits.
    vm isDeep(vd z, vd maxImpact2, vm capped) const {
        const vm uncappedDeep = (vm)((z >= 0) & (100 * lanePi * (z * z) >= maxImpact2 * b.screeningArea));
        return capped ? (vm)(z >= b.cappedMaxImpactNm) : uncappedDeep;
    }

    // z above the surface by more than one maximum impact parameter, in the same way. An ion
    // starts at exactly one maximum impact parameter above it, and an ion that has not moved
    // must stay: the squares are held 4e-15 apart (some 18 ulps, beyond what the rounding of
    // either side can reach) before the ion counts as above.
    vm isAbove(vd z, vd maxImpact2, vm capped) const {
        const vm uncappedAbove =
            (vm)((z < 0) & (100 * lanePi * (z * z) > maxImpact2 * b.screeningArea * (1 + 4e-15)));
        return capped ? (vm)(z < -b.cappedMaxImpactNm) : uncappedAbove;
    }

    // The lanes of m whose ions end now, as kind.
    void end(vm m, zephos::IonEndKind kind) {
        m &= live;
        const unsigned lanes = laneBits(m);
        if (lanes == 0) return;
        for (int i = 0; i < W; ++i) {
            if (lanes & (1u << i)) b.endKind[i] = kind;
        }
        ended |= lanes;
        live &= ~m;
    }

    // The next raw value of each lane of m; the other lanes draw nothing.
    vi drawRaw(vm m) {
        const vi raw = gatherInts(b.raws, rawIndex);
        rawIndex -= narrow(m);
        return raw;
    }
    static vd deviate(vi raw) { return (toDoubles(raw) + 0.5) * 0.000030517578125; }
    vd drawUniform(vm m) { return deviate(drawRaw(m)); }

    // computeEnergyIndex from the logarithm of eps: the row as a double.
    // The vector kernels round half away as the truncation of t + 0.5 (or - 0.5), which
    // differs only where that sum rounds up to a whole number.
    vd energyRow(vd log10Eps) const {
        const vd t = (3.0 - log10Eps) * b.pointsPerDecade;
        if (exactArithmetic) return roundHalfAwayV(t);
        return toDoubles(toInts(t + (t >= 0 ? splat(0.5) : splat(-0.5))));
    }

    // The maximum (p/a)^2 of the energy rows before the cap: the Rutherford relation at sMin
    // above the tables, the table's otherwise.
    vd uncappedSquared(vd eps, vd row) const {
        const vm analytic = row < 0;
        const vd tabled = gatherDoubles(b.maxImpactRows, toInts(analytic ? splat(0.0) : row));
        return analytic ? 0.25 / (eps * eps) * b.sMinTerm : tabled;
    }

    // stoppingPower of the lanes of m at eps (the others take the low-energy loss).
    vd stoppingPower(vm m, vd eps) const {
        const vd low = vsqrt(eps) * b.electronicCoefficient;
        const vm bethe = m & (eps >= b.lowEnergyLimit);
        if (laneBits(bethe) == 0) return low;
        // The Bethe regime, and between the limits the two losses in parallel.
        const vd bx = b.betheArgumentFactor * eps;
        const vm high = eps > b.highEnergyLimit;
        const vd argument = high ? 1 + bx + b.betheCorrection / bx : bx + b.betheCorrection / bx;
        const vd highLoss = b.betheCoefficient / bx * log10v(bethe ? argument : splat(1.0));
        const vd mixed = 1 / (1 / highLoss + 1 / low);
        return bethe ? (high ? highLoss : mixed) : low;
    }

    // The sub-steps after the first of lane i, W at once: their energies follow one from
    // the other (each 5 % below the last) whatever the stopping, so the logarithms of W of
    // them take one vector call, and the lane's sums add up sub-step by sub-step as ever.
    // Near the end of the tables a flight can take hundreds of sub-steps.
    void continueFlight(int i, vd expDeviate, vd& eps, vd& freePath, vd& electronicLoss, vm& capped,
                        vm& cut) {
        vd laneIndex;
        for (int t = 0; t < W; ++t) laneIndex[t] = t;
        double e = eps[i], path = freePath[i], loss = electronicLoss[i];
        bool isCapped = capped[i] != 0;
        const double deviate = expDeviate[i];
        for (;;) {
            vd ahead;
            ahead[0] = e;
            for (int t = 1; t < W; ++t) ahead[t] = ahead[t - 1] - 0.05 * ahead[t - 1];
            const vd row = energyRow(log10v(ahead));
            const vm below = row > static_cast<double>(b.lastEnergyIndex);
            vd squared = uncappedSquared(ahead, below ? splat(0.0) : row);
            const unsigned over = laneBits(~below & (squared > b.maxImpactCap));
            const int cappedFrom = isCapped ? 0 : (over != 0 ? __builtin_ctz(over) : W);
            squared = laneIndex >= static_cast<double>(cappedFrom) ? splat(b.maxImpactCap) : squared;
            const vd length = b.freePathUnit / squared * deviate;
            const vd s = stoppingPower(~vm{}, ahead);
            const vd limit = 0.05 * ahead;
            const vd stepLoss = s * length;
            const vd gained = limit / s;
            const unsigned stops = laneBits(below | ~(stepLoss > limit));
            const int goOn = stops != 0 ? __builtin_ctz(stops) : W;
            for (int t = 0; t < goOn; ++t) {
                path += gained[t];
                loss += limit[t];
            }
            if (goOn == W) {
                e = ahead[W - 1] - limit[W - 1];
                isCapped = cappedFrom < W;
                continue;
            }
            e = ahead[goOn];
            if (below[goOn] != 0) {
                cut[i] = -1;  // the flight is cut where it stands
                isCapped = cappedFrom < goOn;
            } else {
                path += length[goOn];
                loss += stepLoss[goOn];
                isCapped = cappedFrom <= goOn;
            }
            break;
        }
        eps[i] = e;
        freePath[i] = path;
        electronicLoss[i] = loss;
        capped[i] = isCapped ? -1 : 0;
    }

    // updateMaxImpactSquared for the lanes of m from their energy row (below the tables'
    // end); capped lanes may become so.
    vd maxImpactSquared(vm m, vd eps, vd row, vm& capped) const {
        vd squared = uncappedSquared(eps, row);
        const vm newlyCapped = m & ~capped & (squared > b.maxImpactCap);
        squared = (capped | newlyCapped) ? splat(b.maxImpactCap) : squared;
        capped |= newlyCapped;
        return squared;
    }

    // The table rows of the lanes of m (energy rows row, sampled (p/a)^2 x). On rows that
    // never decrease the stepped search ends on the last row j from the energy row k to
    // k + angleCount - 1 with rows[j] - rows[k] <= x (it holds at k itself): each lane
    // starts from the row of the bucket of rows[k] + x, held within those rows, and moves
    // a row at a time, all lanes together, until row j holds and row j + 1 does not. On
    // rows that decrease somewhere every lane takes the stepped search.
    vi searchRows(vm m, vd row, vd x) const {
        const vi energy = toInts(row);
        const vd above = gatherDoubles(b.rows, energy);
        if (!b.rowsRise) {
            vi found = energy;
            const unsigned lanes = laneBits(m);
            for (int i = 0; i < W; ++i) {
                if (lanes & (1u << i)) found[i] = zephos::steppedRowSearch(*b.tables, energy[i], energy[i] + b.angleCount, x[i]);
            }
            return found;
        }
        typedef unsigned long long vu __attribute__((vector_size(sizeof(vd))));
        const vi top = energy + (b.angleCount - 1);
        const vd sought = above + x;
        // Row j holds: rows[j] - rows[k] <= x, or in the vector kernels rows[j] <= rows[k] + x,
        // a subtraction shorter and different only where the two sides agree to the last bit.
        const auto holdsAt = [&](vi row) {
            const vd value = gatherDoubles(b.rows, row);
            return narrow(exactArithmetic ? (vm)(value - above <= x) : (vm)(value <= sought));
        };
        vm bucket = (vm)((vu)sought >> zephos::lanes::LaneBlock::bucketShift) - b.bucketBase;
        bucket = bucket < 0 ? vm{} : bucket;
        bucket = bucket >= b.bucketCount ? vm{} + (b.bucketCount - 1) : bucket;
        vi j = gatherInts(b.rowOfBucket, __builtin_convertvector(bucket, vi));
        j = j < energy ? energy : j;
        j = j > top ? top : j;
        const vi active = narrow(m);
        // The bucket's row is most often the row sought or the one below it: rows j, j + 1
        // and j + 2 are read at once, and only lanes whose row lies further walk on.
        {
            const vi next = j + 1, afterNext = j + 2;
            const vi holds = holdsAt(j);
            const vi nextHolds = holdsAt(next) & (next <= top);
            const vi afterHolds = holdsAt(afterNext > top ? next : afterNext) & (afterNext <= top);
            const vi up = active & holds & nextHolds;
            j = j - up - (up & afterHolds);
            const vi further = (up & afterHolds) | (active & ~holds & (j > energy));
            if (laneBits(__builtin_convertvector(further, vm)) == 0) return j;
        }
        for (;;) {
            const vi holds = holdsAt(j);
            const vi next = j + 1;
            const vi nextHolds = holdsAt(next) & (next <= top);
            const vi up = active & holds & nextHolds;
            const vi down = active & ~holds & (j > energy);
            if (laneBits(__builtin_convertvector(up | down, vm)) == 0) return j;
            j = j - up + down;  // the masks are -1
        }
    }

    unsigned run();
};

unsigned PassKernel::run() {
    using zephos::IonEndKind;
    // The vector functions are calls, across which every vector register is lost: they come
    // where few values are held, and what the block holds is read after them.
    const vd azimuth = loadDoubles(b.azimuth);
    vd sinAzimuth, cosAzimuth;
    sincosv(azimuth, sinAzimuth, cosAzimuth);

    live = loadMask(b.live);
    vd eps = loadDoubles(b.eps), electronicLoss = loadDoubles(b.electronicLoss);
    vm abandoned = loadMask(b.abandoned), drained = loadMask(b.drained);
    // The flight of the previous pass, and the ends before a collision.
    eps = live ? eps - electronicLoss : eps;
    end(abandoned & drained, IonEndKind::drained);  // drained in the previous flight
    end(abandoned, IonEndKind::abandoned);
    end(eps <= b.cutoffReducedEnergy, IonEndKind::stopped);
    // sampleCollision: the energy row, the maximum impact parameter, the draws.
    const vd log10Eps = log10v(live ? eps : splat(1.0));

    vi position;
    __builtin_memcpy(&position, b.rawPosition, sizeof position);
    vi laneStart;
    for (int i = 0; i < W; ++i) laneStart[i] = i * zephos::lanes::LaneBlock::rawCapacity;
    rawIndex = laneStart + position;
    vd x = loadDoubles(b.x), y = loadDoubles(b.y), z = loadDoubles(b.z);
    vd cosPolar = loadDoubles(b.cosPolar), sinPolar = loadDoubles(b.sinPolar);
    vd cosLab = loadDoubles(b.cosLab), sinLab = loadDoubles(b.sinLab);
    vd freePath = loadDoubles(b.freePath);
    vd correctionLength = loadDoubles(b.correctionLength), correctionGain = loadDoubles(b.correctionGain);
    vd collisions = loadDoubles(b.collisions);
    vm capped = loadMask(b.capped);

    vd row = energyRow(log10Eps);
    end(row > static_cast<double>(b.lastEnergyIndex), IonEndKind::abandoned);
    row = live ? row : splat(0.0);
    const vd maxImpact2 = maxImpactSquared(live, eps, row, capped);
    // The maximum impact parameter in nm, where a test needs it as a length.
    const auto maxImpactNm = [&] {
        return capped ? splat(b.cappedMaxImpactNm) : vsqrt(maxImpact2 * b.screeningArea / lanePi) * 0.1;
    };
    vd sampled = drawUniform(live) * maxImpact2;
    const vi azimuthRaw = drawRaw(live);
    const vd collisionAzimuth = 2 * lanePi * deviate(azimuthRaw);
    const vm first = collisions == 0;
    const vm deep = ~first & (exactArithmetic ? (vm)(z >= maxImpactNm()) : isDeep(z, maxImpact2, capped));
    const vm nearSurface = ~first & ~deep;
    const vd third = drawUniform(live & ~first);
    sampled = deep ? third * maxImpact2 : sampled;
    // Within one maximum impact parameter of the surface: is the partner inside?
    vm inside{};
    if (laneBits(live & nearSurface) != 0) {
        const vd p = vsqrt(third) * maxImpactNm();
        inside = gatherDoubles(b.cosAzimuth, azimuthRaw) * p * sinPolar + z > 0;
    }
    const vm scatters = live & (deep | (nearSurface & inside));
    collisions = live & nearSurface & ~inside ? collisions - 1 : collisions;  // counted again after the step

    // scatter: the analytic regime, and the table regime's row.
    const vm analytic = row < 0;
    vd analyticCosLab = splat(1.0), analyticSinLab = splat(0.0), analyticTransfer = splat(0.0);
    vd analyticCorrection = splat(0.0);
    if (laneBits(scatters & analytic) != 0) {
        const double a = b.massRatio;
        const vd q = 1 / vsqrt(1 + sampled * eps * eps / a);
        const vd s2 = q * q;
        analyticTransfer = b.maxTransferFactor * s2;
        const vd cosTheta = 1 - 2 * s2;
        analyticCosLab = (1 + a * cosTheta) / vsqrt(1 + 2 * a * cosTheta + a * a);
        analyticSinLab = vsqrt(1 - analyticCosLab * analyticCosLab);
        analyticCorrection = s2 < 1 ? q / vsqrt(1 - s2) : splat(1719.0);
    }
    const vm tabled = scatters & ~analytic;
    vd tableCosLab = splat(1.0), tableSinLab = splat(0.0), tableTransfer = splat(0.0), tableCorrection = splat(0.0);
    if (laneBits(tabled) != 0) {
        const vd tabledRow = tabled ? row : splat(0.0);
        const vi n = searchRows(tabled, tabledRow, sampled) - toInts(tabledRow) + 1;
        end(tabled & (__builtin_convertvector(n, vm) < 0), IonEndKind::abandoned);
        const vi index = n < 0 ? vi{} : n;
        tableCosLab = gatherDoubles(b.cosLabTable, index);
        tableSinLab = gatherDoubles(b.sinLabTable, index);
        tableTransfer = gatherDoubles(b.transferTable, index);
        tableCorrection = gatherDoubles(b.pathCorrectionTable, index);
    }
    const vd rootFourth = vsqrt(drawUniform(scatters & live));
    const vm scattered = scatters & live;
    cosLab = scattered ? (analytic ? analyticCosLab : tableCosLab) : splat(1.0);
    sinLab = scattered ? (analytic ? analyticSinLab : tableSinLab) : splat(0.0);
    const vd transfer = scattered ? (analytic ? analyticTransfer : tableTransfer) : splat(0.0);
    const vd pathCorrection =
        scattered ? (analytic ? analyticCorrection : tableCorrection) * rootFourth : splat(0.0);

    // The step to the collision.
    // The atomic radius is taken in Angstrom and used unconverted as a length in nm.
    correctionLength = capped ? b.atomicRadiusAngstrom * pathCorrection : correctionLength;
    const vm moves = live & ~(capped & (correctionLength > freePath));
    if (laneBits(moves & capped) != 0) {
        correctionGain = moves & capped ? vsqrt(eps) * b.electronicCoefficient * correctionLength : correctionGain;
    }
    eps = moves ? eps - transfer * eps + correctionGain : eps;
    freePath = moves ? freePath - correctionLength : freePath;
    collisions = moves ? collisions + 1 : collisions;
    x = moves ? x + cosAzimuth * freePath * sinPolar : x;
    y = moves ? y + sinAzimuth * freePath * sinPolar : y;
    z = moves ? z + freePath * cosPolar : z;
    end(moves & (exactArithmetic ? (vm)(z < -maxImpactNm()) : isAbove(z, maxImpact2, capped)), IonEndKind::backscattered);

    // turnDirection with the collision plane's table; the new azimuth at the end of the pass.
    vd turnSine, turnSign;
    vm turned, alongDepth;
    {
        const vd cosPhi = gatherDoubles(b.cosPhi, azimuthRaw), sinPhi = gatherDoubles(b.sinPhi, azimuthRaw);
        const vd cT = cosPolar, sT = sinPolar;
        vd cTn = cosPhi * sT * sinLab + cT * cosLab;
        cTn = absolute(cTn) > 1 ? (cTn > 0 ? splat(1.0) : splat(-1.0)) : cTn;
        const vd sTn = vsqrt(1 - cTn * cTn);
        const vm unturned = (absolute(sinLab) < 1e-20) | (sTn <= 1e-20);
        turnSine = unturned ? splat(0.0) : sinPhi * sinLab / sTn;
        turnSign = cosLab - cT * cTn >= 0 ? splat(1.0) : splat(-1.0);
        turned = live & ~unturned;
        alongDepth = absolute(sT) < 1e-20;
        cosPolar = live ? cTn : cosPolar;
        sinPolar = live ? sTn : sinPolar;
    }

    // computeFlightPath: the sub-steps of all lanes advance together.
    {
        const vd saved = eps;
        freePath = live ? splat(0.0) : freePath;
        electronicLoss = live ? splat(0.0) : electronicLoss;
        // Drawn whether or not the flight length uses it, to keep the order of draws.
        const vd expDeviate = gatherDoubles(b.exponential, drawRaw(live));
        vm subStep = live & ~capped;
        vm cut{};
        // The first sub-step of every lane together.
        if (laneBits(subStep) != 0) {
            const vd stepRow = energyRow(log10v(subStep ? eps : splat(1.0)));
            const vm below = subStep & (stepRow > static_cast<double>(b.lastEnergyIndex));
            cut |= below;  // the flight is cut where it stands
            subStep &= ~below;
            const vd squared = maxImpactSquared(subStep, eps, subStep ? stepRow : splat(0.0), capped);
            const vd length = b.freePathUnit / squared * expDeviate;
            const vd s = stoppingPower(subStep, eps);
            const vd limit = 0.05 * eps;  // no sub-step loses more than 5 % of the energy
            const vd stepLoss = s * length;
            const vm more = subStep & (stepLoss > limit);
            const vm last = subStep & ~more;
            freePath = more ? freePath + limit / s : (last ? freePath + length : freePath);
            electronicLoss = more ? electronicLoss + limit : (last ? electronicLoss + stepLoss : electronicLoss);
            eps = more ? eps - limit : eps;
            subStep = more;
        }
        if (const unsigned going = laneBits(subStep)) {
            for (int i = 0; i < W; ++i) {
                if (going & (1u << i)) continueFlight(i, expDeviate, eps, freePath, electronicLoss, capped, cut);
            }
        }
        drained |= cut;
        abandoned |= cut;
        // Capped: every flight is one atomic layer, with the low-energy loss only.
        const vm layer = live & ~cut & capped;
        if (laneBits(layer) != 0) {
            freePath = layer ? freePath + b.cappedFlightNm : freePath;
            electronicLoss =
                layer ? electronicLoss + vsqrt(eps) * b.electronicCoefficient * b.cappedFlightNm : electronicLoss;
        }
        eps = live & ~cut ? saved : eps;
    }

    // scaleLossInside for the flight just computed.
    {
        const vd zStart = z, zEnd = z + freePath * cosPolar;
        const vm outside = live & ~((zEnd > 0) & (zStart > 0));
        if (laneBits(outside) != 0) {
            // One division for both partial cases: loss x the inner end / the flight's depth.
            const vm endsInside = zEnd > 0;
            const vd part = electronicLoss * (endsInside ? zEnd : zStart) /
                            (endsInside ? absolute(zStart - zEnd) : zStart - zEnd);
            electronicLoss = outside ? ((endsInside | (zStart > 0)) ? part : splat(0.0)) : electronicLoss;
        }
    }

    storeDoubles(b.eps, eps);
    storeDoubles(b.x, x);
    storeDoubles(b.y, y);
    storeDoubles(b.z, z);
    storeDoubles(b.cosPolar, cosPolar);
    storeDoubles(b.sinPolar, sinPolar);
    storeDoubles(b.cosLab, cosLab);
    storeDoubles(b.sinLab, sinLab);
    storeDoubles(b.freePath, freePath);
    storeDoubles(b.electronicLoss, electronicLoss);
    storeDoubles(b.correctionLength, correctionLength);
    storeDoubles(b.correctionGain, correctionGain);
    storeDoubles(b.collisions, collisions);
    storeMask(b.capped, capped);
    storeMask(b.abandoned, abandoned);
    storeMask(b.drained, drained);
    storeMask(b.live, live);
    position = rawIndex - laneStart;
    __builtin_memcpy(b.rawPosition, &position, sizeof position);

    // The turn's azimuth, once the rest of the pass is stored.
    const vm inRange = absolute(turnSine) < 1;
    vd alpha = (turnSine > 0 ? splat(1.0) : splat(-1.0)) * lanePi * 0.5;
    if (laneBits(turned & inRange) != 0) alpha = inRange ? angleOfSine(inRange ? turnSine : splat(0.0)) : alpha;
    vd phi = collisionAzimuth + lanePi;
    phi = phi > 2 * lanePi ? phi - 2 * lanePi : phi;
    vd psi = turnSign * alpha + (1 - turnSign) * lanePi * 0.5 + azimuth;
    psi = psi > 2 * lanePi ? psi - 2 * lanePi : psi;
    // An old direction along the depth axis turns by phi itself.
    psi = alongDepth ? phi + azimuth : psi;
    storeDoubles(b.azimuth, turned ? psi : azimuth);
    return ended;
}

// The chunk stream's raw values of the words after state (RandomStream::startChunk): W
// states a vector, each word mixed as SplitMix64 mixes it (64-bit vector multiplies) and cut
// into its four raw values, bits 0-14, 16-30, 32-46 and 48-62, in the scalar stream's order.
fillRawsTarget std::uint64_t fillRaws(std::uint64_t state, int* raws, int words) {
    typedef unsigned long long vu __attribute__((vector_size(sizeof(vd))));
    typedef unsigned short vh __attribute__((vector_size(sizeof(vd))));
    typedef int vr __attribute__((vector_size(2 * sizeof(vd))));
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;
    auto mix = [](vu z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    };
    vu states;
    for (int t = 0; t < W; ++t) states[t] = state + (t + 1) * gamma;
    int n = 0;
    for (; n + W <= words; n += W) {
        const vr fields = __builtin_convertvector((vh)(mix(states) & 0x7FFF7FFF7FFF7FFFu), vr);
        __builtin_memcpy(raws + 4 * n, &fields, sizeof fields);
        states += W * gamma;
    }
    if (n < words) {
        const vr fields = __builtin_convertvector((vh)(mix(states) & 0x7FFF7FFF7FFF7FFFu), vr);
        __builtin_memcpy(raws + 4 * n, &fields, sizeof(int) * 4 * static_cast<std::size_t>(words - n));
    }
    return state + static_cast<std::uint64_t>(words) * gamma;
}

unsigned passLanes(zephos::lanes::LaneBlock& block) {
    PassKernel kernel{block, {}, 0, {}};
    return kernel.run();
}
