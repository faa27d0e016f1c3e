// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnotherUser.h"
#include "TestFolder.h"

#include "posix/AtomicReplacement.h"
#include "posix/SafeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace
{

using posix::AtomicReplacement;
using Names = std::vector<std::string>;

/** Replaces target with text as every caller does: write it all, then commit. */
AtomicReplacement::Outcome replaceWith (const std::string& target, const std::string& text,
                                        mode_t newFileMode)
{
    // The two checks below are EXPECT because an ASSERT cannot return from a function with a
    // return value. A failed open or write is therefore recorded and the commit still runs, so the
    // caller gets an outcome to compare as well.
    AtomicReplacement replacement (target, newFileMode);
    EXPECT_TRUE (replacement.isOpen()) << posix::lastError();
    EXPECT_TRUE (posix::writeAll (replacement.descriptor(), text.data(), text.size())) << posix::lastError();
    return replacement.commit();
}

// An ordinary open() masks the mode it is given: with umask 077 a request for 0666 would make a
// 0600 file. The rows here expect the full 0666, so the mode has to be set in a way the umask does
// not touch.
TEST (AtomicReplacement, aNewFileGetsTheModeItsCallerGivesWhateverTheUmask)
{
    for (const mode_t umask : {mode_t{022}, mode_t{077}, mode_t{0}})
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0666}})
        {
            // std::to_string prints these in decimal, so a failure in the 0640 row reads "mode
            // 416".
            SCOPED_TRACE ("umask " + std::to_string (umask) + ", mode " + std::to_string (mode));
            const TestFolder folder;
            // The umask belongs to the whole process. It is changed only around the replacement,
            // after the folder has been made, and is put back before any check can fail.
            const mode_t previous = ::umask (umask);
            const auto outcome = replaceWith (folder / "file", "new\n", mode);
            ::umask (previous);

            EXPECT_EQ (outcome, AtomicReplacement::Outcome::done);
            EXPECT_EQ (TestFolder::modeOf (folder / "file"), static_cast<int> (mode));
            EXPECT_EQ (TestFolder::contents (folder / "file"), "new\n");
            EXPECT_EQ (folder.names(), Names{"file"});
        }
}

// The new file takes over the old one's lower nine permission bits, and the three above them are
// dropped: 04755 loses set-user-id and becomes 0755, while 07777 loses all three and becomes 0777.
TEST (AtomicReplacement, aReplacedFileKeepsItsPermissionBitsButNeverASetIdOrStickyBit)
{
    struct Case
    {
        mode_t before;
        mode_t after;
    };
    // The 0400 row is a file its owner may not write. It can still be replaced, because a rename
    // asks for write permission on the folder, not on the file.
    const Case cases[] = {{0640, 0640},  {0604, 0604},  {0755, 0755},  {0400, 0400},
                          {04755, 0755}, {02750, 0750}, {01644, 0644}, {07777, 0777}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE ("before " + std::to_string (row.before));
        const TestFolder folder;
        TestFolder::write (folder / "file", "old\n");
        ASSERT_EQ (::chmod ((folder / "file").c_str(), row.before), 0);
        // A chmod may succeed and still drop a special bit, for example set-group-id when the
        // file's group is not one of the caller's. Without this check such a row would pass while
        // proving nothing.
        ASSERT_EQ (TestFolder::modeOf (folder / "file"), static_cast<int> (row.before));

        // The mode for a new file is not the one that applies.
        EXPECT_EQ (replaceWith (folder / "file", "new\n", 0600), AtomicReplacement::Outcome::done);

        EXPECT_EQ (TestFolder::modeOf (folder / "file"), static_cast<int> (row.after));
        EXPECT_EQ (TestFolder::contents (folder / "file"), "new\n");
        EXPECT_EQ (folder.names(), Names{"file"});
    }
}

// Runs the four combinations of a present or absent target with a committed or abandoned
// replacement. The inner scope matters: the checks after it need the destructor to have run.
TEST (AtomicReplacement, theNewContentsShowOnlyAtTheCommitAndNoTemporaryStaysEitherWay)
{
    for (const bool existed : {false, true})
        for (const bool commits : {true, false})
        {
            SCOPED_TRACE (std::string (existed ? "replacing a file" : "making a file") +
                          (commits ? ", committed" : ", abandoned"));
            const TestFolder folder;
            const auto target = folder / "file";
            // With no file there, before stays empty, and the comparisons below count on a missing
            // file's contents reading as an empty string.
            const std::string before = existed ? "old\n" : "";
            if (existed)
                TestFolder::write (target, before);

            {
                AtomicReplacement replacement (target, 0600);
                ASSERT_TRUE (replacement.isOpen()) << posix::lastError();
                ASSERT_TRUE (posix::writeAll (replacement.descriptor(), "new\n", 4));

                // Meanwhile the new contents are in a hidden file beside the target.
                const auto temporary = replacement.temporaryPath();
                // rfind with position 0 can match only at the very start, so this asks whether the
                // path begins with the folder and a dot.
                EXPECT_EQ (temporary.rfind (folder.path() + "/.", 0), 0u) << temporary;
                // No further slash means the temporary lies directly in the target's folder, hence
                // on the same file system, which rename() requires.
                EXPECT_EQ (temporary.find ('/', folder.path().size() + 1), std::string::npos) << temporary;
                EXPECT_EQ (TestFolder::contents (temporary), "new\n");
                EXPECT_EQ (TestFolder::contents (target), before);

                if (commits)
                {
                    EXPECT_EQ (replacement.commit(), AtomicReplacement::Outcome::done);
                    // Once committed, the temporary's path is forgotten, as that name no longer
                    // exists.
                    EXPECT_TRUE (replacement.temporaryPath().empty());
                }
            }

            EXPECT_EQ (TestFolder::contents (target), commits ? "new\n" : before);
            // The condition reads as (commits || existed): the folder ends up empty only when a
            // new file was abandoned.
            EXPECT_EQ (folder.names(), commits || existed ? Names{"file"} : Names{});
        }
}

TEST (AtomicReplacement, theOldFileIsReplacedWholeNotWrittenOver)
{
    const TestFolder folder;
    const auto target = folder / "file";
    TestFolder::write (target, "old contents\n");
    // This descriptor keeps the old file's data alive after its name has passed to the new file.
    // Had the old file been truncated and rewritten, the read below would show the new text.
    const posix::ScopedDescriptor reader (::open (target.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE (reader.get(), 0);

    EXPECT_EQ (replaceWith (target, "new\n", 0600), AtomicReplacement::Outcome::done);

    // Whoever had the old file open still reads it whole: the new one is another file.
    char held[64] = {};
    // "old contents\n" is 13 bytes, and the zero-filled buffer ends the string after them.
    EXPECT_EQ (::pread (reader.get(), held, sizeof (held), 0), 13);
    EXPECT_EQ (std::string (held), "old contents\n");
    EXPECT_EQ (TestFolder::contents (target), "new\n");
}

TEST (AtomicReplacement, aWriteThatFailsLeavesTheOldFileAsItWasAndNoTemporary)
{
    const TestFolder folder;
    const auto target = folder / "file";
    TestFolder::write (target, "old\n");

    // As on a disk that fills up: writes past the limit fail with EFBIG rather than end the process.
    rlimit previous{};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets write()
    // return the error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit nearlyFull = previous;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. Of the 64 bytes written below, 8 fit and the rest are refused.
    nearlyFull.rlim_cur = 8;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &nearlyFull), 0);
    bool written = true;
    int error = 0;
    {
        AtomicReplacement replacement (target, 0600);
        const std::string text (64, 'x');
        written =
            replacement.isOpen() && posix::writeAll (replacement.descriptor(), text.data(), text.size());
        // errno is copied before the destructor and the restoring calls get a chance to change it.
        error = errno;
    }
    ::setrlimit (RLIMIT_FSIZE, &previous);
    // Limit and handler are back in place before the checks, whose own output may be going to a
    // file.
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (error, EFBIG);
    EXPECT_EQ (TestFolder::contents (target), "old\n");
    EXPECT_EQ (folder.names(), Names{"file"});
}

TEST (AtomicReplacement, aFolderThatCannotBeWrittenIsRefusedWithTheReasonAndLeftAsItWas)
{
    const TestFolder folder;
    // Open to the unprivileged user who tries; only the inner folder is read-only.
    ASSERT_EQ (::chmod (folder.path().c_str(), 0755), 0);
    const auto locked = folder / "locked";
    ASSERT_EQ (::mkdir (locked.c_str(), 0755), 0);
    TestFolder::write (locked + "/file", "old\n");
    ASSERT_EQ (::chmod (locked.c_str(), 0555), 0);

    // Root is not held back by permission bits, so mode 0555 would refuse it nothing. The attempt
    // reports by number: 0 for a refusal with EACCES, 1 for anything else.
    const auto refused = runWherePermissionsHold (
        [&]
        {
            const AtomicReplacement replacement (locked + "/file", 0600);
            return !replacement.isOpen() && errno == EACCES ? 0 : 1;
        });

    EXPECT_EQ (refused, 0);
    EXPECT_EQ (TestFolder::contents (locked + "/file"), "old\n");
    EXPECT_EQ (TestFolder::namesIn (locked), Names{"file"});
}

TEST (AtomicReplacement, aCommitThatCannotTakeThePlaceLeavesWhatIsThereAndNoTemporary)
{
    const TestFolder folder;
    // A folder holding a file is what no file can be renamed over.
    const auto target = folder / "taken";
    ASSERT_EQ (::mkdir (target.c_str(), 0700), 0);
    TestFolder::write (target + "/inside", "kept\n");

    // Opening succeeds because the folder around the target is writable; the obstacle shows up
    // only at the rename.
    AtomicReplacement replacement (target, 0600);
    ASSERT_TRUE (replacement.isOpen()) << posix::lastError();
    ASSERT_TRUE (posix::writeAll (replacement.descriptor(), "new\n", 4));

    EXPECT_EQ (replacement.commit(), AtomicReplacement::Outcome::notRenamed);
    // errno still holds the rename's own error after the temporary has been removed.
    EXPECT_EQ (errno, EISDIR);
    EXPECT_TRUE (replacement.temporaryPath().empty());
    // The replacement object is still alive here, so it is the failed commit that removed the
    // temporary, not the destructor.
    EXPECT_EQ (folder.names(), Names{"taken"});
    EXPECT_EQ (TestFolder::contents (target + "/inside"), "kept\n");
}

TEST (AtomicReplacement, aNameAsLongAsTheFolderAllowsStillGetsATemporaryBesideIt)
{
    const std::string accented = "\xC3\xA9"; // é, two bytes
    std::string accents;
    // Stops at 127 characters, 254 bytes; the "x" in front makes 255 and shifts each character by
    // one byte.
    while (accents.size() + accented.size() <= 255)
        accents += accented;
    // The longest name in bytes, then two whose room for the temporary's name ends inside a character
    // and at the start of one.
    for (const auto& leaf : {std::string (255, 'n'), accents, "x" + accents})
    {
        SCOPED_TRACE (std::to_string (leaf.size()) + " bytes");
        const TestFolder folder;
        const auto target = folder / leaf;

        AtomicReplacement replacement (target, 0600);
        ASSERT_TRUE (replacement.isOpen()) << posix::lastError();
        const auto temporary = replacement.temporaryPath().substr (folder.path().size() + 1);
        EXPECT_LE (temporary.size(), 255u);

        // The temporary's name is the target's cut short at a whole character.
        const auto kept = temporary.substr (1, temporary.rfind (".partial-") - 1);
        EXPECT_EQ (leaf.rfind (kept, 0), 0u) << kept;
        // Shows that the name really was shortened, and keeps the index on the next line inside
        // the leaf.
        ASSERT_LT (kept.size(), leaf.size());
        // UTF-8 continuation bytes have the form 10xxxxxx. If the first byte left out were one,
        // such as the A9 of C3 A9, the cut would have split a character.
        EXPECT_NE (static_cast<unsigned char> (leaf[kept.size()]) & 0xc0, 0x80)
            << "a character is cut in half";

        ASSERT_TRUE (posix::writeAll (replacement.descriptor(), "new\n", 4));
        EXPECT_EQ (replacement.commit(), AtomicReplacement::Outcome::done);
        EXPECT_EQ (TestFolder::contents (target), "new\n");
        EXPECT_EQ (folder.names(), Names{leaf});
    }
}

} // namespace
