// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "posix/ScopedDescriptor.h"

#include <sys/types.h>

#include <string>

namespace posix
{

/** A regular file replaced whole or not at all: what is written goes to a hidden temporary file in
    the target's folder, and commit() flushes it to the disk, renames it over the target and syncs
    the folder. Until then, and whenever a step fails, the file at the target stays exactly as it was;
    a replacement that is not committed removes its temporary file.

    The target is a file's own path, never a link (see followLinks): a rename over a link would put a
    file in the link's place. A file replaced keeps its permission bits, less any set-ID or sticky bit;
    a new one gets the mode its caller gives. Plain POSIX. */
class AtomicReplacement
{
public:
    /** Makes the temporary file beside target. newFileMode is the permission bits a file that did not
        exist gets, as given, whatever the umask. */
    AtomicReplacement (std::string target, mode_t newFileMode);

    ~AtomicReplacement();
    AtomicReplacement (const AtomicReplacement&) = delete;
    AtomicReplacement& operator= (const AtomicReplacement&) = delete;

    /** False when the temporary file could not be made; errno tells why, straight after construction. */
    bool isOpen() const noexcept { return output.get() >= 0; }

    /** Where to write the new contents. */
    int descriptor() const noexcept { return output.get(); }

    /** The temporary file's path, for whoever must remove it when stopping the process abruptly;
        empty once there is none (not made, committed, or removed after a failure). */
    const std::string& temporaryPath() const noexcept { return temporary; }

    /** What stopped a commit. */
    enum class Outcome
    {
        done,
        /** The contents could not be given their mode or flushed to the disk. */
        notWritten,
        /** The contents are on the disk but could not take the target's place. */
        notRenamed
    };

    /** Puts what was written in the target's place. Anything but done leaves errno set, the target
        as it was, and no temporary file. */
    Outcome commit();

private:
    std::string target;
    mode_t mode;
    std::string temporary;
    ScopedDescriptor output;

    Outcome fail (Outcome outcome);
};

} // namespace posix
