// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

/** The mean-square energy of a block of this loudness, LUFS; 0 for minus infinity. */
double energyOfLoudness (double loudness);

/** The integrated loudness (EBU R128) of a signal given the mean-square energies of its 400 ms
    gating blocks, as they would be with gainDecibels applied. Gating makes this more than the
    loudness plus the gain: a gain moves blocks across the absolute gate at -70 LUFS, and with
    them the relative gate, 10 LU below the blocks that pass the absolute one. */
double gatedLoudness (const std::vector<double>& blockEnergies, double gainDecibels);

/** The one constant gain, dB, whose gated loudness comes nearest to target LUFS, and the
    loudness it gives. Minus infinity as the loudness when no gain lets any block pass the gates. */
struct LoudnessGain
{
    double gainDecibels = 0.0;
    double loudness = 0.0;
};
LoudnessGain gainToReach (const std::vector<double>& blockEnergies, double target);
