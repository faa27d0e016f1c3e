// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The preferences file: JUCE's XML properties form (a PROPERTIES root, one VALUE element per key),
    read with care and written so that a failed save never costs the file that was there.

    Reading. Only a regular file is read, opened without blocking and checked on the opened
    descriptor, and never more than a bound far above any real file: a FIFO, a device or a folder at
    the file's place is left alone, nothing is ever written over it, and the defaults apply. A regular
    file that is not the flat form we write (too large, nested too deeply, not XML, another root, or
    what JUCE's reader cannot take) is damaged: it is moved aside next to itself, as
    Quenari.settings.damaged (numbered when one is there already), and the next save starts a fresh
    file. A blank or missing file simply holds nothing. A symbolic link is followed.

    Writing. A save writes a temporary file beside the real one (beside a link's target, so the link
    stays a link), checks every write, flushes it to the disk and renames it over the old file; on any
    failure the old file stays exactly as it was. The new file keeps the old one's read, write and
    execute bits (never a set-ID or sticky bit), or is readable by its owner alone when there was none.
    A file that belongs to another user is never written. Every failure is told in one line on stderr.

    The file is the last writer's: a save writes everything this object holds, so an edit made to the
    file from outside meanwhile is overwritten.
*/
class PreferencesFile : public juce::PropertySet
{
public:
    /** Reads the file at this place; see above for what a file that cannot be read leads to. */
    explicit PreferencesFile (const juce::File& place);

    /** Saves what has changed since the last save, as JUCE's properties file does. */
    ~PreferencesFile() override;

    /** Writes the file if a value has changed since it was read or last written. Returns true when
        nothing needed writing or the write succeeded. */
    bool saveIfNeeded();

    /** The largest file that is read: real files hold a few hundred bytes. */
    static constexpr juce::int64 largestReadableSize = juce::int64{64} * 1024;

    /** The deepest nesting of elements that is read; the file we write nests two deep. */
    static constexpr int deepestReadableNesting = 16;

protected:
    void propertyChanged() override;

private:
    juce::File file;
    bool needsWriting = false;
    /** False when something other than a regular file holds the place, or a damaged file could not
        be moved out of the way: then nothing is ever written there. */
    bool mayWrite = true;
    bool failureTold = false;

    void read();
    bool save();

    JUCE_DECLARE_NON_COPYABLE (PreferencesFile)
};
