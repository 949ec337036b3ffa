// The lanes engine's kernels, one for each instruction set: a pass of every lane as vector
// arithmetic, 8 doubles a vector on AVX-512, 4 on AVX2 and 4 in plain x86-64 code, with the
// logarithms, sines, cosines and arc sines from SLEEF's vector functions on AVX-512 and AVX2
// (the logarithm, which places the energy row, within 1 ulp; the angles, which only move a
// position's last bits, within 3.5) and from the standard library elsewhere. Each kernel lives in a file
// of its own compiled for its instruction set; the set is chosen once when the program runs.
#pragma once

#include <cstdint>

namespace zephos::lanes {

inline constexpr int maxLaneWidth = 8;

struct LaneBlock;

struct LaneMath {
    const char* name = "";  // "avx512", "avx2" or "scalar"
    int width = 4;          // lanes, at most maxLaneWidth
    // One pass of every live lane; the bits of the lanes whose ion ended in it.
    unsigned (*pass)(LaneBlock& block) = nullptr;
    // The raw values of the chunk stream's words after the one of SplitMix64 state state, 4
    // a word into raws; the state of the last word made.
    std::uint64_t (*fillRaws)(std::uint64_t state, int* raws, int words) = nullptr;
};

// The widest set this processor runs (AVX-512F with DQ, then AVX2 with FMA, then scalar).
const LaneMath& bestLaneMath();
const LaneMath& scalarLaneMath();
// The set of that name ("avx512", "avx2" or "scalar") when this processor runs it, else null.
const LaneMath* laneMathNamed(const char* name);
// The set zephos-batch runs: the one the environment variable ZEPHOS_LANES names, so that
// the narrower kernels can be run and tested on a wider processor, else the widest.
const LaneMath& chosenLaneMath();

// Defined in the kernels' own files.
const LaneMath& avx512LaneMath();
const LaneMath& avx2LaneMath();

}  // namespace zephos::lanes
