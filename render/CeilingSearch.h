// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Finds, over a few writes of a lossy file, the largest gain whose decoded true peak stays at or
    below aim, starting from the gain the loudness target asks for and never going above it.

    The decoded peak of a lossy encoder does not follow the gain one for one: at a low bit rate a
    0.8 dB cut can move it by 3 dB. So the search keeps the loudest gain heard under the aim and
    the quietest heard above it, and narrows the two until the peak lies just under the aim. */
class CeilingSearch
{
public:
    CeilingSearch (double aim, double firstGain);

    /** The gain, dB, of the next write. */
    double gain() const { return next; }

    /** Takes the decoded true peak, dBTP, of a file written at gain(). */
    void heard (double decodedPeak);

    /** The last write, at the gain it was given, is the one to keep. */
    bool settled() const { return isSettled; }

    /** No gain tried kept the peak under the aim within the writes allowed. */
    bool failed() const { return hasFailed; }

    /** How close under the aim the decoded peak may settle, dB. */
    static constexpr double closeEnough = 0.25;

    /** The most files written before the search gives up. */
    static constexpr int mostWrites = 6;

private:
    double aim;
    double ceilingGain;
    double next;
    bool haveUnder = false;
    double loudestUnder = 0.0;
    bool haveOver = false;
    double quietestOver = 0.0;
    int writes = 0;
    bool lastWrite = false;
    bool isSettled = false;
    bool hasFailed = false;
};
