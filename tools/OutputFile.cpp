#include "OutputFile.h"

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
constexpr std::size_t maxPathLength = 4096;
std::array<std::array<char, maxPathLength>, maxTemporaryFiles> temporaryNames{};
std::array<std::atomic<bool>, maxTemporaryFiles> temporaryInUse{};

// The tool is single-threaded; the handler only ever reads these slots.
void rememberTemporary (const std::string& path)
{
    // The terminating zero has to fit too, so the longest path a slot holds is 4095 characters.
    if (path.size() >= maxPathLength)
        return;
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
    {
        if (temporaryInUse[slot].load())
            continue;
        std::memcpy (temporaryNames[slot].data(), path.c_str(), path.size() + 1);
        // Set only after the name is fully copied, so that a signal in between never makes the
        // handler unlink a half-written path.
        temporaryInUse[slot].store (true);
        return;
    }
}

void forgetTemporary (const std::string& path)
{
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
        if (temporaryInUse[slot].load() && path == temporaryNames[slot].data())
            temporaryInUse[slot].store (false);
}

extern "C" void removeTemporariesAndReraise (int signalNumber)
{
    for (std::size_t slot = 0; slot < maxTemporaryFiles; ++slot)
        if (temporaryInUse[slot].load())
            ::unlink (temporaryNames[slot].data());
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

std::string describe (int error)
{
    return std::strerror (error);
}

// "take.wav" gives ".", "/take.wav" gives "/" and "/a/take.wav" gives "/a", so the result can
// always be opened as a folder.
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string leafOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Symbolic links are followed, so that the file they name is replaced and the link stays.
std::string resolvedTarget (const std::string& path)
{
    char* resolved = ::realpath (path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result (resolved);
    std::free (resolved);
    return result;
}

mode_t creationMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644, the mode an ordinarily created file would have.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    return static_cast<mode_t> (0666 & ~mask);
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::open (const std::string& path, std::string& error)
{
    if (path == "-")
        return std::unique_ptr<OutputFile> (new OutputFile (STDOUT_FILENO, {}, {}, false, false));

    struct stat info
    {
    };
    const bool exists = ::stat (path.c_str(), &info) == 0;

    if (exists && S_ISDIR (info.st_mode))
    {
        error = "cannot write '" + path + "': it is a folder";
        return nullptr;
    }

    if (exists && !S_ISREG (info.st_mode))
    {
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
        {
            error = "cannot write '" + path + "': " + describe (errno);
            return nullptr;
        }
        return std::unique_ptr<OutputFile> (new OutputFile (descriptor, path, {}, true, false));
    }

    const std::string target = exists ? resolvedTarget (path) : path;
    std::string pattern = folderOf (target) + "/." + leafOf (target) + ".partial-XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');

    const int descriptor = ::mkostemp (name.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot write '" + path + "': " + describe (errno);
        return nullptr;
    }

    std::string temporary (name.data());
    rememberTemporary (temporary);
    return std::unique_ptr<OutputFile> (new OutputFile (descriptor, target, temporary, true, true));
}

std::unique_ptr<OutputFile> OutputFile::scratch (std::string& error)
{
    const char* variable = std::getenv ("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const std::string pattern = folder + "/quenari-XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');

    const int descriptor = ::mkostemp (name.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot create a scratch file in " + folder + ": " + describe (errno);
        return nullptr;
    }
    ::unlink (name.data());
    // The name is already unlinked, so the data lives only as long as the descriptor. With an
    // empty temporary path there is nothing for commit() to rename or for the signal handler to
    // remove.
    auto file = std::unique_ptr<OutputFile> (new OutputFile (descriptor, {}, {}, true, true));
    file->displayName = "a scratch file";
    return file;
}

bool OutputFile::copyTo (OutputFile& destination)
{
    struct stat info
    {
    };
    if (failed || ::fstat (fd, &info) != 0 || ::lseek (fd, 0, SEEK_SET) < 0)
        return false;
    const long long end = info.st_size;

    std::array<char, 1 << 16> chunk{};
    for (long long copied = 0; copied < end;)
    {
        const ssize_t got = ::read (fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (!destination.write (chunk.data(), static_cast<std::size_t> (got)))
            return false;
        copied += got;
    }
    return true;
}

// displayName reads the member targetPath, not the moved-from parameter, so targetPath must stay
// declared before it.
OutputFile::OutputFile (int descriptor, std::string target, std::string temporary, bool ownsDescriptor,
                        bool canSeekFile)
    : fd (descriptor)
    , targetPath (std::move (target))
    , temporaryPath (std::move (temporary))
    , displayName (targetPath.empty() ? "standard output" : targetPath)
    , ownsFd (ownsDescriptor)
    , seekable (canSeekFile)
{
}

OutputFile::~OutputFile()
{
    if (ownsFd && fd >= 0)
        ::close (fd);
    if (!committed && !temporaryPath.empty())
    {
        ::unlink (temporaryPath.c_str());
        // Forgotten only after the unlink, so the signal handler covers the file until it is gone.
        forgetTemporary (temporaryPath);
    }
}

bool OutputFile::write (const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*> (data);
    while (size > 0 && !failed)
    {
        const ssize_t written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            failed = true;
            failure = errno;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t> (written);
        offset += written;
    }
    return !failed;
}

// A file that cannot seek just gets false; only a failed lseek() marks the file as failed and so
// blocks commit().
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

bool OutputFile::commit (std::string& error)
{
    if (failed)
    {
        error = "cannot write " + displayName + ": " + describe (failure);
        return false;
    }

    if (temporaryPath.empty())
    {
        committed = true;
        return true;
    }

    if (::fchmod (fd, creationMode()) != 0 || ::fsync (fd) != 0 || ::close (fd) != 0)
    {
        error = "cannot write " + displayName + ": " + describe (errno);
        fd = -1;
        return false;
    }
    fd = -1;

    if (::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
    {
        error = "cannot put " + displayName + " in place: " + describe (errno);
        return false;
    }

    committed = true;
    forgetTemporary (temporaryPath);
    return true;
}

void removeTemporaryFilesOnSignals()
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal (signalNumber, removeTemporariesAndReraise);
}
