#pragma once

#include <cstddef>
#include <memory>
#include <string>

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

    /** Flushes and puts the file in place; on failure sets error and leaves nothing behind. */
    bool commit (std::string& error);

    /** What the file is called in messages. */
    const std::string& name() const { return displayName; }

private:
    OutputFile (int descriptor, std::string target, std::string temporary, bool ownsDescriptor,
                bool canSeekFile);

    int fd;
    std::string targetPath;
    std::string temporaryPath;
    std::string displayName;
    bool ownsFd;
    bool seekable;
    bool failed = false;
    int failure = 0;
    long long offset = 0;
    bool committed = false;
};

/** Removes every temporary file still open when the process is told to stop
    (SIGINT, SIGTERM, SIGHUP), then lets the signal end the process as usual. */
void removeTemporaryFilesOnSignals();
