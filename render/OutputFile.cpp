// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include "posix/AtomicReplacement.h"
#include "posix/Paths.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Temporary paths that a signal handler may have to remove. Fixed slots of
// fixed-size strings, because a handler may neither allocate nor lock.
constexpr std::size_t maxTemporaryFiles = 4;

// How much a file to be committed may gather in the page cache before the disk is asked to start on it.
constexpr long long writebackStride = 8LL << 20;
// Counts the terminating null, so the longest path that fits has 4095 characters.
constexpr std::size_t maxPathLength = 4096;
std::array<std::array<char, maxPathLength>, maxTemporaryFiles> temporaryNames{};
// A name is valid only while its flag is set; the handler skips the other slots.
std::array<std::atomic<bool>, maxTemporaryFiles> temporaryInUse{};

// The tool is single-threaded; the handler only ever reads these slots.
void rememberTemporary (const std::string& path)
{
    // A path that does not fit, or that finds all the slots taken, is not recorded. The handler
    // then does not know of it, and its removal rests on the OutputFile destructor.
    if (path.size() >= maxPathLength)
        return;
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
    {
        if (temporaryInUse[slot].load())
            continue;
        std::memcpy (temporaryNames[slot].data(), path.c_str(), path.size() + 1);
        // Set only after the name is complete, so a signal during the copy never makes the handler
        // unlink half a path.
        temporaryInUse[slot].store (true);
        return;
    }
}

// Clears the flag and leaves the name, which the next user of the slot overwrites. A path that was
// never recorded matches nothing, and forgetting twice does no harm, as happens when a file is
// committed and then destroyed.
void forgetTemporary (const std::string& path)
{
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
        if (temporaryInUse[slot].load() && path == temporaryNames[slot].data())
            temporaryInUse[slot].store (false);
}

// Fixed texts, because a handler may only call write().
constexpr const char* stopMessages[][2] = {{"SIGINT", "quenari-render: stopped by SIGINT\n"},
                                           {"SIGTERM", "quenari-render: stopped by SIGTERM\n"},
                                           {"SIGHUP", "quenari-render: stopped by SIGHUP\n"},
                                           {"SIGQUIT", "quenari-render: stopped by SIGQUIT\n"}};
// In the same order as stopMessages: the handler finds the message by the index of the signal, so
// a signal added to one must be added to the other at the same place.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs at any point of the program, so it keeps to atomic loads, unlink, write, strlen and _exit.
// The files go first, before the message, and _exit ends the process without running destructors
// or flushing stdio buffers.
extern "C" void removeTemporariesAndExit (int signalNumber)
{
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
        if (temporaryInUse[slot].load())
            ::unlink (temporaryNames[slot].data());
    for (std::size_t i = 0; i < std::size (stopSignals); ++i)
    {
        if (stopSignals[i] != signalNumber)
            continue;
        const char* message = stopMessages[i][1];
        [[maybe_unused]] const ssize_t written = ::write (STDERR_FILENO, message, std::strlen (message));
    }
    ::_exit (1);
}

std::string describe (int error)
{
    return std::strerror (error);
}

using posix::folderOf, posix::followLinks, posix::leafOf;

/** The mode of a new file that any program writes: what the umask leaves of 0666. */
mode_t creationMode()
{
    // The umask can be read only by setting it, so it is put back at once. With a umask of 022 the
    // result is 0644.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    return static_cast<mode_t> (0666 & ~mask);
}

// What tells two destinations apart: device and inode for one that exists, otherwise the path it
// would be created at. Only the pair or the path is filled in.
struct Identity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

// Follows links first, so a link and its target have the same identity. If the links cannot be
// followed, the name itself is used as the path.
Identity identityOf (const std::string& name)
{
    Identity identity;
    struct stat info = {};
    std::string target;
    // Asks the descriptor, so a standard output redirected to a file compares equal to that file
    // given by name.
    if (name == "-")
        identity.exists = ::fstat (STDOUT_FILENO, &info) == 0;
    else if (followLinks (name, target) == 0)
        identity.exists = ::stat (target.c_str(), &info) == 0;
    else
        target = name;

    if (identity.exists)
    {
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // The file is not there to be resolved, but its folder may be: "a.wav" and "./a.wav" both
    // become the real folder plus "a.wav". If the folder cannot be resolved either, its name is
    // used as given.
    char* folder = ::realpath (folderOf (target).c_str(), nullptr);
    identity.path = (folder != nullptr ? std::string (folder) : folderOf (target)) + "/" + leafOf (target);
    std::free (folder);
    return identity;
}

} // namespace

// Chooses how the destination is written: standard output and things that are not regular files
// are written directly, while a regular file, new or existing, is written beside its target and
// put in place by commit(). On failure it returns null and sets error.
std::unique_ptr<OutputFile> OutputFile::open (const std::string& path, std::string& error)
{
    // Neither owned nor seekable: the destructor leaves standard output open, and seek, readAt and
    // rewind refuse even when it is redirected to a file.
    if (path == "-")
        return std::unique_ptr<OutputFile> (new OutputFile (STDOUT_FILENO, "standard output", false, false));

    std::string target;
    if (const int problem = followLinks (path, target); problem != 0)
    {
        error = "cannot write '" + path + "': " + describe (problem);
        return nullptr;
    }

    struct stat info = {};
    const bool exists = ::stat (target.c_str(), &info) == 0;

    if (exists && S_ISDIR (info.st_mode))
    {
        error = "cannot write '" + path + "': it is a folder";
        return nullptr;
    }

    // A device or a named pipe must be opened itself; renaming a new file over it would put a
    // regular file in its place.
    if (exists && !S_ISREG (info.st_mode))
    {
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
        {
            error = "cannot write '" + path + "': " + describe (errno);
            return nullptr;
        }
        return std::unique_ptr<OutputFile> (new OutputFile (descriptor, path, true, false));
    }

    return replacing (path, target, error);
}

std::unique_ptr<OutputFile> OutputFile::replacing (const std::string& path, const std::string& target,
                                                   std::string& error)
{
    // A render is a file like any other that a program writes: a new one follows the umask.
    auto replacement = std::make_unique<posix::AtomicReplacement> (target, creationMode());
    if (!replacement->isOpen())
    {
        error = "cannot write '" + path + "': " + describe (errno);
        return nullptr;
    }

    rememberTemporary (replacement->temporaryPath());
    // The descriptor stays with the replacement, so this object is told not to close it.
    auto file = std::unique_ptr<OutputFile> (new OutputFile (replacement->descriptor(), path, false, true));
    file->replacement = std::move (replacement);
    return file;
}

// Makes a file for intermediate data that has no name once this returns. Its space is given back
// when the descriptor closes, however the process ends, so it needs no slot for the signal
// handler.
std::unique_ptr<OutputFile> OutputFile::scratch (std::string& error)
{
    const char* variable = std::getenv ("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const std::string pattern = folder + "/quenari-XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    name.push_back ('\0');

    const int descriptor = ::mkostemp (name.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot create a scratch file in " + folder + ": " + describe (errno);
        return nullptr;
    }
    ::unlink (name.data());
    return std::unique_ptr<OutputFile> (new OutputFile (descriptor, "a scratch file", true, true));
}

// Copies from the start up to the size the file has at this moment. Reading moves the same file
// position that write() uses, so a later write lands after what was read unless seek or rewind
// comes first. A failed write is recorded in destination, not here.
bool OutputFile::copyTo (OutputFile& destination)
{
    struct stat info = {};
    if (failed || ::fstat (fd, &info) != 0 || ::lseek (fd, 0, SEEK_SET) < 0)
        return false;
    const long long end = info.st_size;

    std::array<char, 1 << 16> chunk{};
    for (long long copied = 0; copied < end;)
    {
        const ssize_t got = ::read (fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Reaching the end of the file before the expected size counts as a failure, not as a
        // short copy.
        if (got <= 0)
            return false;
        if (!destination.write (chunk.data(), static_cast<std::size_t> (got)))
            return false;
        copied += got;
    }
    return true;
}

OutputFile::OutputFile (int descriptor, std::string name, bool ownsDescriptor, bool canSeekFile)
    : fd (descriptor)
    , displayName (std::move (name))
    , ownsFd (ownsDescriptor)
    , seekable (canSeekFile)
{
}

// A file that was not committed is discarded here, which is how every early return and failed
// render leaves the old target as it was.
OutputFile::~OutputFile()
{
    if (ownsFd && fd >= 0)
        ::close (fd);
    if (replacement != nullptr)
    {
        const auto temporary = replacement->temporaryPath();
        // Removed before it is forgotten, so that a signal in between still finds it.
        replacement.reset();
        forgetTemporary (temporary);
    }
}

// Loops because the system may take only part of the data: if 4 of 10 bytes are written, the next
// call offers the other 6. The first real error is kept, and from then on every write returns
// false without trying, so a caller may check late.
bool OutputFile::write (const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*> (data);
    while (size > 0 && !failed)
    {
        const ssize_t written = ::write (fd, bytes, size);
        if (written < 0)
        {
            // Interrupted before anything was written, so the same bytes are offered again.
            if (errno == EINTR)
                continue;
            failed = true;
            failure = errno;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t> (written);
        offset += written;
        startWritebackNowAndThen (static_cast<std::size_t> (written));
    }
    return !failed;
}

void OutputFile::startWritebackNowAndThen (std::size_t justWritten)
{
    // commit() syncs the whole file before it renames it. Left to the kernel, the pages of a long
    // render would mostly still be dirty then, and the disk would start on all of them only at the
    // end, while nothing else is left to do; started as the file grows, the writes go on beside
    // the render and commit() waits for the last stretch alone. Only a hint: a failure here shows
    // again in commit()'s fsync.
    if (replacement == nullptr)
        return;
    writtenSinceWriteback += static_cast<long long> (justWritten);
    if (writtenSinceWriteback < writebackStride)
        return;
    // Counting starts over from zero: with writes of 64 KiB, every 128th one makes a request. The
    // zero offset and length below stand for the whole file, and the call does not wait for the
    // disk to finish.
    writtenSinceWriteback = 0;
    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// A failed move also marks the file as failed, since the next write would land in the wrong place.
// Being refused for not being seekable does not.
bool OutputFile::seek (long long newPosition)
{
    if (!seekable || failed)
        return false;
    if (::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
    {
        failed = true;
        failure = errno;
        return false;
    }
    offset = newPosition;
    return true;
}

// Reads without moving the position writes go to, so it may be used between them. It may return
// fewer bytes than asked for, 0 at the end of the file and -1 on an error, which is not recorded
// as a failure.
long long OutputFile::readAt (long long position, void* data, std::size_t size) const
{
    if (!seekable)
        return -1;
    for (;;)
    {
        const ssize_t got = ::pread (fd, data, size, static_cast<off_t> (position));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool OutputFile::rewind()
{
    if (!seekable || failed)
        return false;
    // Truncating does not move the file position; without the seek the next write would leave a
    // gap of zeros before it.
    if (::ftruncate (fd, 0) != 0 || ::lseek (fd, 0, SEEK_SET) < 0)
    {
        failed = true;
        failure = errno;
        return false;
    }
    offset = 0;
    return true;
}

long long OutputFile::size() const
{
    struct stat info = {};
    if (!seekable || ::fstat (fd, &info) != 0)
        return -1;
    return info.st_size;
}

std::string OutputFile::failureMessage() const
{
    return "cannot write " + displayName + (failed ? ": " + describe (failure) : std::string());
}

bool OutputFile::commit (std::string& error)
{
    if (failed)
    {
        error = failureMessage();
        return false;
    }

    // Written directly, so there is nothing to rename.
    if (replacement == nullptr)
        return true;

    // Copied before the commit, because the slot is looked up by this name afterwards.
    const auto temporary = replacement->temporaryPath();
    // Nothing may be written from here on; with -1 a late write fails instead of reaching another
    // file that was given the same number.
    fd = -1;
    const auto outcome = replacement->commit();
    // Taken at once, before another call can change errno. It means something only for the two
    // failed outcomes.
    const auto reason = describe (errno);
    forgetTemporary (temporary);

    switch (outcome)
    {
        case posix::AtomicReplacement::Outcome::done:
            return true;
        case posix::AtomicReplacement::Outcome::notWritten:
            error = "cannot write " + displayName + ": " + reason;
            return false;
        case posix::AtomicReplacement::Outcome::notRenamed:
            error = "cannot put " + displayName + " in place: " + reason;
            return false;
    }
    return false;
}

void removeTemporaryFilesOnSignals()
{
    for (const int signalNumber : stopSignals)
        std::signal (signalNumber, removeTemporariesAndExit);
    // Ignored, so that a closed pipe or a file size limit comes back from write() as EPIPE or
    // EFBIG and takes the usual path of a failed write, with its message and clean-up.
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}

bool sameDestination (const std::string& first, const std::string& second)
{
    const Identity a = identityOf (first);
    const Identity b = identityOf (second);
    // One that exists and one that does not cannot be the same file. Two hard links to one file do
    // count as the same.
    if (a.exists != b.exists)
        return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

// Must run before any other file is opened, or that file could be given number 0, 1 or 2 and
// receive what is meant for a standard stream. Going upwards matters: the lower numbers are
// already filled when a closed one is reached.
bool reopenClosedStandardDescriptors()
{
    bool outputWasClosed = false;
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    {
        if (::fcntl (descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Only standard output is reported, as the caller has to refuse to write results there.
        outputWasClosed = outputWasClosed || descriptor == STDOUT_FILENO;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open ("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor)
        {
            ::dup2 (opened, descriptor);
            ::close (opened);
        }
    }
    return outputWasClosed;
}
