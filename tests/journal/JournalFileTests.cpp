// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/JournalFile.h"

#include "JournalFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace
{

JournalEntry entry (int seconds, std::string sound = "Still water",
                    SessionEnding ending = SessionEnding::complete)
{
    return {1797881165, 0, std::move (sound), 10, seconds, ending};
}

std::string lineOf (const JournalEntry& e)
{
    return journal_format::line (e) + "\n";
}

const std::string header = std::string (journal_format::header) + "\n";

TEST (JournalFile, theFirstSessionWritesTheHeaderAndEachLaterOneALineAfterTheOthers)
{
    const JournalFolder folder;
    const auto path = folder / "journal.csv";
    JournalFile journal (path);

    const std::vector<JournalEntry> sessions{entry (600), entry (93, "Warm light", SessionEnding::stopped),
                                             entry (75, "Night sky", SessionEnding::quit)};
    std::string expected = header;
    for (const auto& session : sessions)
    {
        const auto before = JournalFolder::contents (path);
        ASSERT_TRUE (journal.append (session));
        expected += lineOf (session);

        const auto after = JournalFolder::contents (path);
        EXPECT_EQ (after.substr (0, before.size()), before) << "an earlier line was rewritten";
        EXPECT_EQ (after, expected);
    }

    struct stat status = {};
    ASSERT_EQ (::stat (path.c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u) << "a journal is its owner's alone";

    const auto read = journal.read();
    EXPECT_EQ (read.damagedLines, 0);
    ASSERT_EQ (read.entries.size(), 3u);
    EXPECT_EQ (journal_format::line (read.entries[1]), journal_format::line (sessions[1]));
}

TEST (JournalFile, aMissingFolderIsMadeForItsOwnerAlone)
{
    const JournalFolder folder;
    const auto path = folder / "data/quenari/journal.csv";
    JournalFile journal (path);

    ASSERT_TRUE (journal.append (entry (600)));
    EXPECT_EQ (JournalFolder::contents (path), header + lineOf (entry (600)));

    struct stat status = {};
    ASSERT_EQ (::stat ((folder / "data/quenari").c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0700u);
}

TEST (JournalFile, livesInTheUsersDataFolder)
{
    const char* home = std::getenv ("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    ::setenv ("HOME", "/home/someone", 1);

    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/home/someone/.local/share/quenari/journal.csv"},
        {"", "/home/someone/.local/share/quenari/journal.csv"},
        {"relative/data", "/home/someone/.local/share/quenari/journal.csv"},
        {"/srv/data", "/srv/data/quenari/journal.csv"},
    };
    for (const auto& [dataHome, expected] : cases)
    {
        SCOPED_TRACE (dataHome == nullptr ? "unset" : dataHome);
        if (dataHome == nullptr)
            ::unsetenv ("XDG_DATA_HOME");
        else
            ::setenv ("XDG_DATA_HOME", dataHome, 1);
        EXPECT_EQ (JournalFile::defaultPath(), expected);
    }

    ::unsetenv ("XDG_DATA_HOME");
    ::setenv ("HOME", savedHome.c_str(), 1);
}

TEST (JournalFile, damagedLinesAreSkippedLeftInTheFileAndCountedInOneLine)
{
    const JournalFolder folder;
    const auto path = folder / "journal.csv";
    // A hand edit, a spreadsheet's line ends, a blank line, and a line a crash of the machine cut short.
    const std::string text = header + lineOf (entry (600)) + "my note\n" + journal_format::line (entry (93)) +
                             "\r\n\n" + "2026-12-21T09:00:00+00:00,Night sky,0,9\n" + lineOf (entry (75)) +
                             "2026-12-22T09:00:00+00:00,Still wa";
    JournalFolder::write (path, text);
    JournalFile journal (path);

    CapturedStderr said;
    const auto contents = journal.read();
    EXPECT_EQ (contents.entries.size(), 3u);
    EXPECT_EQ (contents.damagedLines, 3);
    EXPECT_EQ (said.lines(), 1) << said.text();
    EXPECT_NE (said.text().find ("3 lines"), std::string::npos) << said.text();
    EXPECT_EQ (JournalFolder::contents (path), text) << "reading changed the file";

    journal.read();
    EXPECT_EQ (said.lines(), 1) << "the same count was told again";

    // The line cut short is ended before the next one, so that the damage stays on it.
    ASSERT_TRUE (journal.append (entry (120)));
    EXPECT_EQ (JournalFolder::contents (path), text + "\n" + lineOf (entry (120)));
    const auto after = journal.read();
    EXPECT_EQ (after.entries.size(), 4u);
    EXPECT_EQ (after.damagedLines, 3);
}

/** A tmpfs of four pages, the journal on it, and a filler that takes every other byte. */
class FullDisk : public ::testing::Test
{
protected:
    JournalFolder folder;
    std::string path = folder / "journal.csv";
    std::string filler = folder / "filler";

    void SetUp() override
    {
        if (!JournalFolder::privateMounts)
            GTEST_SKIP() << "needs to mount a tmpfs (as root)";
        ASSERT_TRUE (folder.mountTinyDisk ("16k"));
    }

    /** A journal of exactly size bytes: the header and one session whose sound's name pads it. */
    std::string journalOfSize (std::size_t size) const
    {
        const auto padding = size - header.size() - lineOf (entry (600, "")).size();
        return header + lineOf (entry (600, "Still water" + std::string (padding - 11, 'x')));
    }

    void fillTheDisk() const
    {
        const int fd = ::open (filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE (fd, 0);
        const std::string block (512, 'f');
        while (::write (fd, block.data(), block.size()) > 0)
            ;
        EXPECT_EQ (errno, ENOSPC);
        // What is left of a page the filler did not fill whole is taken one byte at a time.
        while (::write (fd, "f", 1) > 0)
            ;
        ::close (fd);
    }
};

TEST_F (FullDisk, losesOnlyTheNewLineAndSaysSoOnceUntilALineFitsAgain)
{
    // A journal that ends on a page's end has no room for a byte more; one that ends 20 bytes short
    // of it takes the first 20 bytes of the line, which must be taken back.
    for (const std::size_t size : {std::size_t{4096}, std::size_t{4076}})
    {
        SCOPED_TRACE ("a journal of " + std::to_string (size) + " bytes");
        ::unlink (filler.c_str());
        const auto before = journalOfSize (size);
        JournalFolder::write (path, before);
        fillTheDisk();

        JournalFile journal (path);
        CapturedStderr said;
        EXPECT_FALSE (journal.append (entry (93, "Warm light", SessionEnding::stopped)));
        EXPECT_FALSE (journal.append (entry (75, "Night sky", SessionEnding::quit)));
        EXPECT_EQ (JournalFolder::contents (path), before);
        EXPECT_EQ (said.lines(), 1) << said.text();
        EXPECT_NE (said.text().find ("could not be added"), std::string::npos) << said.text();
        EXPECT_EQ (journal.read().damagedLines, 0);

        ::unlink (filler.c_str());
        EXPECT_TRUE (journal.append (entry (120)));
        EXPECT_EQ (JournalFolder::contents (path), before + lineOf (entry (120)));
        EXPECT_EQ (said.lines(), 1) << said.text();
    }
}

TEST (JournalFile, aFifoInTheFilesPlaceIsLeftAloneAndNeverBlocks)
{
    const JournalFolder folder;
    const auto path = folder / "journal.csv";
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
    JournalFile journal (path);
    CapturedStderr said;

    // No one reads it: an open for writing would block.
    EXPECT_FALSE (journal.append (entry (600)));
    EXPECT_TRUE (journal.read().entries.empty());

    // Someone reads it: nothing must reach them.
    const int reader = ::open (path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    EXPECT_FALSE (journal.append (entry (600)));
    char byte = 0;
    EXPECT_LE (::read (reader, &byte, 1), 0) << "something was written into the FIFO";
    ::close (reader);

    struct stat status = {};
    ASSERT_EQ (::lstat (path.c_str(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (said.lines(), 1) << said.text();
    EXPECT_NE (said.text().find ("not a regular file"), std::string::npos) << said.text();
}

TEST (JournalFile, aReadOnlyFolderLosesOnlyTheNewLineAndSaysSoOnce)
{
    if (!JournalFolder::privateMounts)
        GTEST_SKIP() << "needs to mount a tmpfs (as root)";
    JournalFolder folder;
    ASSERT_TRUE (folder.mountTinyDisk ("64k"));
    const auto path = folder / "journal.csv";
    JournalFile journal (path);
    ASSERT_TRUE (journal.append (entry (600)));
    const auto before = JournalFolder::contents (path);
    // Root may write where permissions say no, but not on a read-only file system.
    ASSERT_TRUE (folder.makeReadOnly());

    CapturedStderr said;
    EXPECT_FALSE (journal.append (entry (93)));
    EXPECT_FALSE (journal.append (entry (94)));
    EXPECT_EQ (JournalFolder::contents (path), before);
    EXPECT_EQ (journal.read().entries.size(), 1u);
    EXPECT_EQ (said.lines(), 1) << said.text();
    EXPECT_NE (said.text().find ("Read-only file system"), std::string::npos) << said.text();

    // A journal whose folder is still to be made there.
    JournalFile elsewhere (folder / "quenari/journal.csv");
    EXPECT_FALSE (elsewhere.append (entry (600)));
    EXPECT_EQ (said.lines(), 2) << said.text();
    EXPECT_NE (said.text().find ("cannot be made"), std::string::npos) << said.text();
}

TEST (JournalFile, processesAppendingAtTheSameMomentEachAddWholeLines)
{
    const JournalFolder folder;
    const auto path = folder / "journal.csv";
    constexpr int writers = 4;
    constexpr int linesEach = 250;

    // The writers wait on a pipe that the test closes once all of them stand ready.
    int start[2];
    ASSERT_EQ (::pipe (start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ::close (start[1]);
            char byte = 0;
            static_cast<void> (::read (start[0], &byte, 1));
            JournalFile journal (path);
            // Long lines, so that a write that could be split would be.
            const std::string sound = "writer " + std::to_string (w) + " " + std::string (3000, "abcd"[w]);
            bool all = true;
            for (int i = 0; i < linesEach; ++i)
                all = journal.append (entry (60 + i, sound)) && all;
            ::_exit (all ? 0 : 1);
        }
        children.push_back (child);
    }
    ::close (start[0]);
    ::close (start[1]);

    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    JournalFile journal (path);
    const auto contents = journal.read();
    EXPECT_EQ (contents.damagedLines, 0);
    ASSERT_EQ (contents.entries.size(), static_cast<std::size_t> (writers * linesEach));

    // Each writer's lines are all there, in the order it wrote them.
    std::map<std::string, std::vector<int>> byWriter;
    for (const auto& e : contents.entries)
        byWriter[e.sound].push_back (e.seconds);
    ASSERT_EQ (byWriter.size(), static_cast<std::size_t> (writers));
    for (const auto& [sound, seconds] : byWriter)
    {
        ASSERT_EQ (seconds.size(), static_cast<std::size_t> (linesEach)) << sound.substr (0, 8);
        for (int i = 0; i < linesEach; ++i)
            EXPECT_EQ (seconds[static_cast<std::size_t> (i)], 60 + i) << sound.substr (0, 8);
    }
}

} // namespace
