// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace posix
{
class AtomicReplacement;
}

/** A file that appears whole or not at all.

    A regular file (or a new one) is written under a hidden temporary name in the
    same folder and renamed over the target by commit(), so an interrupted or
    failed run leaves no half-written file and never harms an existing one. "-"
    means standard output, and a path that is not a regular file (a pipe, a
    device) is written directly and never replaced.
*/
class OutputFile
{
public:
    /** Opens path for writing; on failure returns nullptr and sets error to one line. */
    static std::unique_ptr<OutputFile> open (const std::string& path, std::string& error);

    /** An unnamed, seekable scratch file that vanishes when closed: somewhere to
        build a file whose header is only known at the end before it goes to a pipe. */
    static std::unique_ptr<OutputFile> scratch (std::string& error);

    /** Appends everything written to this file so far to destination. */
    bool copyTo (OutputFile& destination);

    ~OutputFile();
    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    bool write (const void* data, std::size_t size);
    bool write (const std::string& text) { return write (text.data(), text.size()); }

    /** False for pipes, devices and standard output. */
    bool canSeek() const { return seekable; }
    bool seek (long long position);
    long long position() const { return offset; }

    /** For the files that can seek: reads up to size bytes at position, without moving the
        write position. Returns the number read, or -1. */
    long long readAt (long long position, void* data, std::size_t size) const;

    /** For the files that can seek: empties the file, to be written again from the start. */
    bool rewind();

    /** For the files that can seek: how many bytes the file holds, or -1. */
    long long size() const;

    /** True once a write or a seek has failed. */
    bool hasFailed() const { return failed; }

    /** "cannot write NAME: reason" for the first write or seek that failed. */
    std::string failureMessage() const;

    /** Flushes and puts the file in place; on failure sets error and leaves nothing behind. */
    bool commit (std::string& error);

    /** What the file is called in messages. */
    const std::string& name() const { return displayName; }

private:
    OutputFile (int descriptor, std::string name, bool ownsDescriptor, bool canSeekFile);

    static std::unique_ptr<OutputFile> replacing (const std::string& path, const std::string& target,
                                                  std::string& error);

    void startWritebackNowAndThen (std::size_t justWritten);

    int fd;
    /** For a regular file: what puts it in place, and owns fd. */
    std::unique_ptr<posix::AtomicReplacement> replacement;
    std::string displayName;
    bool ownsFd;
    bool seekable;
    bool failed = false;
    int failure = 0;
    long long offset = 0;
    long long writtenSinceWriteback = 0;
};

/** Whether two output names (either may be "-", standard output) lead to the same
    file: the same device and inode where the file exists, the same resolved path
    where it does not yet. */
bool sameDestination (const std::string& first, const std::string& second);

/** Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file
    opened later takes their place. Returns true if standard output was closed. */
bool reopenClosedStandardDescriptors();

/** Makes every way a render can be stopped leave no temporary file: SIGINT, SIGTERM,
    SIGHUP and SIGQUIT remove them, say so in one line and exit with status 1, while
    a closed pipe (SIGPIPE) and the file size limit (SIGXFSZ) become write errors that
    the render reports like any other. */
void removeTemporaryFilesOnSignals();
