// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnotherUser.h"
#include "OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Gives each test a new folder of its own, so the listing from entries() shows exactly what that
// test left behind, stray temporary files included.
class OutputFileTest : public testing::Test
{
protected:
    fs::path folder;

    void SetUp() override
    {
        // mkdtemp writes the name it picks over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quenari-output-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        // Adds the owner's rights without clearing others, because removing entries needs write
        // permission on the folder that holds them.
        fs::permissions (folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all (folder);
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (folder))
            names.push_back (entry.path().filename().string());
        // A directory iterator gives names in no specified order; sorting lets tests compare
        // against a fixed list.
        std::sort (names.begin(), names.end());
        return names;
    }

    // Reads to the end of the file. On a named pipe, that means waiting for a writer to open it
    // and then for the last writer to close it.
    static std::string contents (const fs::path& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F (OutputFileTest, aCommittedFileAppearsWholeUnderItsName)
{
    std::string error;
    const auto path = (folder / "events.csv").string();
    auto file = OutputFile::open (path, error);
    ASSERT_NE (file, nullptr) << error;
    ASSERT_TRUE (file->write ("sample,time\n"));
    // The bytes are already written here, yet the name must stay free until commit().
    EXPECT_FALSE (fs::exists (path)) << "nothing shows under the name before the commit";
    ASSERT_TRUE (file->commit (error)) << error;
    file.reset();
    EXPECT_EQ (contents (path), "sample,time\n");
    EXPECT_EQ (entries(), std::vector<std::string>{"events.csv"});
}

TEST_F (OutputFileTest, anAbandonedFileLeavesNothingAndKeepsTheOldOne)
{
    const auto path = folder / "old.csv";
    std::ofstream (path) << "previous run\n";

    std::string error;
    auto file = OutputFile::open (path.string(), error);
    ASSERT_NE (file, nullptr) << error;
    file->write ("half of a new ru");
    // Destroying the file without a commit is what abandons it; the half line must reach neither
    // the old file nor a leftover beside it.
    file.reset();

    EXPECT_EQ (contents (path), "previous run\n");
    EXPECT_EQ (entries(), std::vector<std::string>{"old.csv"});
}

TEST_F (OutputFileTest, aCommittedFileGetsTheUsualPermissions)
{
    std::string error;
    const auto path = (folder / "a.wav").string();
    auto file = OutputFile::open (path, error);
    ASSERT_NE (file, nullptr);
    ASSERT_TRUE (file->commit (error));
    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the check below expects 0666 & ~022, which is 0644.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    struct stat info = {};
    ASSERT_EQ (::stat (path.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0666 & ~mask);
}

TEST_F (OutputFileTest, aPipeIsWrittenDirectlyAndNeverReplaced)
{
    const auto pipePath = folder / "pipe";
    ASSERT_EQ (::mkfifo (pipePath.c_str(), 0600), 0);

    std::string received;
    // Opening a pipe for plain reading or writing waits for the other end, so the reader has to be
    // running in its own thread before the file is opened here.
    std::thread reader ([&] { received = contents (pipePath); });

    std::string error;
    auto file = OutputFile::open (pipePath.string(), error);
    ASSERT_NE (file, nullptr) << error;
    EXPECT_FALSE (file->canSeek());
    ASSERT_TRUE (file->write ("through the pipe\n"));
    ASSERT_TRUE (file->commit (error)) << error;
    // The reader sees the end only when no write end is open, so the file is released before the
    // join. The join in turn must precede any look at received.
    file.reset();
    reader.join();

    EXPECT_EQ (received, "through the pipe\n");
    struct stat info = {};
    // lstat looks at the name itself: a regular file moved over the pipe would show up here even
    // if its contents were right.
    ASSERT_EQ (::lstat (pipePath.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (entries(), std::vector<std::string>{"pipe"});
}

TEST_F (OutputFileTest, aDeviceIsWrittenDirectly)
{
    std::string error;
    auto file = OutputFile::open ("/dev/null", error);
    ASSERT_NE (file, nullptr) << error;
    EXPECT_TRUE (file->write ("gone"));
    EXPECT_TRUE (file->commit (error));
    struct stat info = {};
    ASSERT_EQ (::stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}

TEST_F (OutputFileTest, aSymbolicLinkKeepsPointingAtTheReplacedFile)
{
    const auto target = folder / "target.csv";
    const auto link = folder / "link.csv";
    std::ofstream (target) << "old\n";
    fs::create_symlink (target, link);

    std::string error;
    auto file = OutputFile::open (link.string(), error);
    ASSERT_NE (file, nullptr) << error;
    file->write ("new\n");
    ASSERT_TRUE (file->commit (error)) << error;

    // Replacing the link itself would also make the new text readable through it, so the link and
    // its target are checked separately.
    EXPECT_TRUE (fs::is_symlink (link));
    EXPECT_EQ (contents (target), "new\n");
}

TEST_F (OutputFileTest, placesThatCannotBeWrittenAreRefusedWithAReason)
{
    // The folder is open to the unprivileged user who tries; only the inner one is read-only.
    fs::permissions (folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto locked = folder / "locked";
    fs::create_directory (locked);
    // Neither the owner nor others may write here. Being empty, the folder can still be removed in
    // TearDown, which needs write permission only on its parent.
    fs::permissions (locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    const auto path = (locked / "x.csv").string();

    // Permission bits do not stop root, so the attempt is made where they count. The callback
    // answers with a number: 0 for a refusal that gives its reason, 1 for anything else.
    const auto refused = runWherePermissionsHold (
        [&]
        {
            std::string error;
            if (OutputFile::open (path, error) != nullptr || error.find ("cannot write") == std::string::npos)
            {
                std::fprintf (stderr, "opened, or refused without the reason: '%s'\n", error.c_str());
                return 1;
            }
            return 0;
        });

    EXPECT_EQ (refused, 0);
    // The refused attempt must leave nothing behind, neither beside the locked folder nor in it.
    EXPECT_TRUE (entries() == std::vector<std::string>{"locked"});
    EXPECT_TRUE (fs::is_empty (locked));
}

TEST_F (OutputFileTest, aMissingFolderOrAFolderAsTheTargetIsRefused)
{
    // The first path has no parent folder to hold the file; the second is itself an existing
    // folder.
    for (const auto& path : {folder / "missing" / "x.csv", folder})
    {
        SCOPED_TRACE (path.string());
        std::string error;
        EXPECT_EQ (OutputFile::open (path.string(), error), nullptr);
        EXPECT_NE (error.find ("cannot write '" + path.string() + "'"), std::string::npos) << error;
    }
}

TEST_F (OutputFileTest, aScratchFileIsSeekableAndCopiesEverythingWritten)
{
    std::string error;
    auto scratch = OutputFile::scratch (error);
    ASSERT_NE (scratch, nullptr) << error;
    // After the seek, "head" overwrites the four x's and leaves the position at 4, with "-body"
    // still behind it. The copy must therefore cover the file from its start to its end, not from
    // the current position.
    ASSERT_TRUE (scratch->write ("xxxx-body"));
    ASSERT_TRUE (scratch->seek (0));
    ASSERT_TRUE (scratch->write ("head"));

    const auto path = (folder / "copy.txt").string();
    auto destination = OutputFile::open (path, error);
    ASSERT_TRUE (scratch->copyTo (*destination));
    // The copy only fills the destination, which needs its own commit to appear under its name.
    ASSERT_TRUE (destination->commit (error));
    EXPECT_EQ (contents (path), "head-body");
}
