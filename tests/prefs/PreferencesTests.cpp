// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/Preferences.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

/** One stored value (or none) and what its key loads as; the other keys are absent. */
struct StoredCase
{
    const char* key;
    // nullopt leaves the key out of the set altogether, while an empty string stores the key with
    // an empty value.
    std::optional<const char*> stored;
    double expected;
};

// The rules differ by key. Sound drops its fraction and is held to 0..2, so "7" gives 2 and "1.9"
// gives 1. Minutes must be one of the offered lengths, and "25" falls back to 10 rather than to a
// neighbour. Amounts are held to 0..1, but text that is no finite number gives the default. Bells
// are matched as words: "10" gives 3, while "2" is no known word and gives 0.
const StoredCase storedCases[] = {
    {"sound", std::nullopt, 0},
    {"sound", "1", 1},
    {"sound", "2", 2},
    {"sound", "7", 2},
    {"sound", "-3", 0},
    {"sound", "1.9", 1},
    {"sound", "99999999999", 2},
    {"sound", "-99999999999", 0},
    {"sound", "nan", 0},
    {"sound", "two", 0},
    {"sound", "", 0},
    {"minutes", std::nullopt, 10},
    {"minutes", "0", 0},
    {"minutes", "20", 20},
    {"minutes", "30", 30},
    {"minutes", "15", 15},
    {"minutes", "5", 5},
    {"minutes", "45", 45},
    {"minutes", "60", 60},
    {"minutes", "90", 90},
    {"minutes", "25", 10},
    {"minutes", "120", 10},
    {"minutes", "1", 10},
    {"minutes", "-20", 10},
    {"minutes", "20.0", 20},
    {"minutes", "nan", 10},
    {"minutes", "inf", 10},
    {"minutes", "abc", 10},
    {"minutes", "0x14", 10},
    {"minutes", "20 minutes", 10},
    {"minutes", " 30 ", 30},
    {"volume", std::nullopt, 0.5},
    {"volume", "0.25", 0.25},
    {"volume", "1.7", 1.0},
    {"volume", "-0.2", 0.0},
    {"volume", "1e-1", 0.1},
    {"volume", "nan", 0.5},
    {"volume", "-nan", 0.5},
    {"volume", "inf", 0.5},
    {"volume", "-inf", 0.5},
    {"volume", "1e999", 0.5},
    {"volume", "0.3.1", 0.5},
    {"volume", "loud", 0.5},
    {"volume", "-", 0.5},
    {"reverb", std::nullopt, 0.6},
    {"reverb", "0", 0.0},
    {"reverb", "1", 1.0},
    {"reverb", "2", 1.0},
    {"reverb", "NaN", 0.6},
    {"delay", std::nullopt, 0.18},
    {"delay", "0.9", 0.9},
    {"delay", "-1", 0.0},
    {"delay", "Infinity", 0.18},
    {"delay", "0,5", 0.18},
    {"bells", std::nullopt, 0},
    {"bells", "none", 0},
    {"bells", "ends", 1},
    {"bells", "5", 2},
    {"bells", "10", 3},
    {"bells", "15", 4},
    {"bells", " 10 ", 3},
    {"bells", "20", 0},
    {"bells", "Ends", 0},
    {"bells", "2", 0},
    {"bells", "", 0},
};

// Reads back the engine field that belongs to a key, widened to double so that one comparison
// serves both whole numbers and amounts.
double loadedValue (const MeditationEngine& engine, const juce::String& key)
{
    if (key == "sound")
        return engine.sound.load();
    if (key == "minutes")
        return engine.minutes.load();
    if (key == "volume")
        return static_cast<double> (engine.volume.load());
    if (key == "reverb")
        return static_cast<double> (engine.reverb.load());
    if (key == "bells")
        return engine.bells.load();
    // Whatever is not named above ends here, so a new key in the table needs its own branch or it
    // would be compared with the delay.
    return static_cast<double> (engine.delay.load());
}

TEST (Preferences, eachStoredValueLoadsByTheRuleOfItsKey)
{
    for (const auto& row : storedCases)
    {
        SCOPED_TRACE (juce::String (row.key) + " stored as " +
                      (row.stored ? "\"" + juce::String (*row.stored) + "\"" : "nothing"));

        // The set lives in memory only, so these rows test the loading rules without touching a
        // file.
        juce::PropertySet stored;
        if (row.stored)
            stored.setValue (row.key, juce::String (*row.stored));

        MeditationEngine engine;
        // No row expects -1, so a field that loading skipped cannot pass for a loaded one.
        engine.sound.store (-1);
        engine.minutes.store (-1);
        engine.volume.store (-1.0f);
        engine.reverb.store (-1.0f);
        engine.delay.store (-1.0f);
        engine.bells.store (-1);
        loadPreferences (stored, engine);

        // Amounts are stored as floats: compare with the float of the expected value.
        EXPECT_EQ (loadedValue (engine, row.key), static_cast<double> (static_cast<float> (row.expected)));
    }
}

TEST (Preferences, withNothingStoredTheControlBlockHoldsTheDefaults)
{
    const juce::PropertySet nothing;
    MeditationEngine engine;
    // Each of these values is valid but differs from its default. Loading from an empty set must
    // therefore overwrite them, not merely fill in what is out of range.
    engine.sound.store (2);
    engine.minutes.store (30);
    engine.volume.store (0.0f);
    engine.reverb.store (0.0f);
    engine.delay.store (0.0f);
    engine.bells.store (3);

    loadPreferences (nothing, engine);

    EXPECT_EQ (engine.sound.load(), 0);
    EXPECT_EQ (engine.minutes.load(), 10);
    EXPECT_EQ (engine.volume.load(), 0.5f);
    EXPECT_EQ (engine.reverb.load(), 0.6f);
    EXPECT_EQ (engine.delay.load(), 0.18f);
    EXPECT_EQ (engine.bells.load(), 0);
}

TEST (Preferences, theFileIsQuenariSettingsInAFolderNamedAfterTheApplicationInHome)
{
    const TemporaryHome home;
    // Only the path is compared; the file need not exist.
    EXPECT_EQ (preferencesOptions().getDefaultFile(), home.preferencesFile());
}

TEST (Preferences, theFileKeepsKeysItDoesNotKnowThroughASave)
{
    const TemporaryHome home;
    juce::StringPairArray values;
    values.set ("theme", "dusk");
    values.set ("sound", "1");
    home.writePreferences (values);

    {
        // The scope destroys the preferences object before the file is read back, so the result
        // includes whatever its destructor may do.
        const auto preferences = openPreferences();
        preferences->setValue ("reverb", 0.25);
        EXPECT_TRUE (preferences->saveIfNeeded());
    }

    // "theme" is a key the engine has no field for, yet it must come back untouched beside the
    // changed one. 0.25 is exact in binary, so its text is plainly "0.25".
    const auto stored = home.readPreferences();
    EXPECT_EQ (stored["theme"], "dusk");
    EXPECT_EQ (stored["sound"], "1");
    EXPECT_EQ (stored["reverb"], "0.25");
}

struct UnreadableCase
{
    const char* name;
    const char* content;
};

// Where these contents carry a sound value it is 2, which differs from the default. A reader that
// salvaged part of a damaged file would be noticed by the test that asks for the key.
const UnreadableCase unreadableCases[] = {
    {"not XML at all", "volume = 0.3\n"},
    {"XML cut short", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"sound\" val=\"2\"/>\n"},
    {"XML of another kind",
     "<?xml version=\"1.0\"?>\n<SETTINGS><VALUE name=\"sound\" val=\"2\"/></SETTINGS>\n"},
    // These two stop JUCE's own reader: one never returns, the other crashes.
    {"a processing instruction inside the document", "<PROPERTIES><?a?>x</PROPERTIES>"},
    {"a value holding text and elements", "<PROPERTIES><VALUE name=\"a\"><x>t<y><z/></y></x></VALUE><VALUE "
                                          "name=\"sound\" val=\"2\"/></PROPERTIES>"},
};

/** What a damaged file's place and its kept copy hold after the app has opened it. */
juce::File keptCopy (const TemporaryHome& home, const char* suffix = ".damaged")
{
    // Only builds the path, whether or not a file is there. The suffix ".damaged.1" gives the
    // place of the second copy.
    return home.preferencesFolder().getChildFile (juce::String ("Quenari.settings") + suffix);
}

/** Catches what is written to stderr while it lives. */
class CapturedStderr
{
public:
    // Works on the descriptor rather than on the stream, so output written straight to descriptor
    // 2 is caught too.
    CapturedStderr()
    {
        // Text still buffered from before the capture goes to the real stderr, not into the
        // captured lines.
        std::fflush (stderr);
        // The duplicate keeps the real stderr reachable once descriptor 2 points at the temporary
        // file.
        saved = ::dup (STDERR_FILENO);
        ::dup2 (::fileno (capture), STDERR_FILENO);
    }

    ~CapturedStderr() { restore(); }

    /** Ends the capture and returns the lines written. */
    juce::StringArray lines()
    {
        // Restoring first flushes the last text into the file; read earlier, it could be missing.
        restore();
        // The duplicated descriptor shares its file offset with capture, so after the writing the
        // position is at the end and has to go back to the start.
        std::fseek (capture, 0, SEEK_SET);
        juce::String text;
        char block[1024];
        while (const auto got = std::fread (block, 1, sizeof (block), capture))
            text += juce::String::fromUTF8 (block, static_cast<int> (got));
        // The final newline is trimmed so that it cannot count as one more, empty line: a single
        // message gives exactly one entry.
        return juce::StringArray::fromLines (text.trimEnd());
    }

    // A copy would hold the same saved descriptor and close it a second time.
    CapturedStderr (const CapturedStderr&) = delete;
    CapturedStderr& operator= (const CapturedStderr&) = delete;

private:
    // Initialised before the constructor's body runs, which needs its descriptor.
    std::FILE* capture = std::tmpfile();
    // The real stderr's duplicate while the capture runs, -1 before and after.
    int saved = -1;

    void restore()
    {
        // Both lines() and the destructor come here; the second call must do nothing, or it would
        // use a descriptor already closed.
        if (saved < 0)
            return;
        // Flushed while descriptor 2 still points at the capture, so that buffered text ends up
        // there and not on the real stderr.
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
    }
};

/** A file of the form we write whose elements nest this deep inside an otherwise good file. */
juce::String nestedFile (int depth)
{
    // A depth of 2 gives <a><a></a></a> after the sound value. With PROPERTIES around it the
    // document is depth + 1 levels deep.
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<a>";
        close += "</a>";
    }
    return "<PROPERTIES><VALUE name=\"sound\" val=\"1\"/>" + open + close + "</PROPERTIES>";
}

juce::String oversizedFile()
{
    // 1400 entries of 47 to 50 bytes make roughly 69,000 bytes. The XML is well formed and
    // shallow, which leaves its size as the reason to refuse it.
    std::string filler;
    for (int i = 0; i < 1400; ++i)
        filler += "<VALUE name=\"filler" + std::to_string (i) + "\" val=\"0123456789abcdef\"/>\n";
    return "<PROPERTIES>\n<VALUE name=\"sound\" val=\"1\"/>\n" + filler + "</PROPERTIES>\n";
}

// For each kind of damage, opening must move the file aside unchanged, start with no stored
// values, say so once on stderr, and leave the place free for a save that works.
TEST (Preferences, aDamagedFileIsKeptBesideItAndChoicesAreRememberedAgain)
{
    std::vector<std::pair<juce::String, juce::String>> damaged;
    for (const auto& row : unreadableCases)
        damaged.emplace_back (row.name, row.content);
    // With PROPERTIES as the outermost level, this nesting is exactly one level past the bound;
    // the test of the deepest readable file uses one element less.
    damaged.emplace_back ("elements nested a little too deep",
                          nestedFile (PreferencesFile::deepestReadableNesting));
    damaged.emplace_back ("a file larger than any we write", oversizedFile());
    damaged.emplace_back ("JUCE's binary form", "PROP\x01\x00\x00\x00");

    for (const auto& [name, content] : damaged)
    {
        SCOPED_TRACE (name);
        const TemporaryHome home;
        home.writePreferences (content);

        // Set up before the open, because that is when the message is written.
        CapturedStderr stderrLines;
        {
            const auto preferences = openPreferences();
            // Several of the damaged files do contain a sound value, and none of it may leak
            // through.
            EXPECT_FALSE (preferences->containsKey ("sound"));
            preferences->setValue ("reverb", 0.25);
            EXPECT_TRUE (preferences->saveIfNeeded());
        }
        const auto lines = stderrLines.lines();

        // The copy must equal the original text, so that its owner can still repair it by hand.
        EXPECT_EQ (keptCopy (home).loadFileAsString(), content);
        EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
        EXPECT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        // The message has to name the place of the copy. If there were no line, juce::StringArray
        // would give an empty string for index 0 and the check would simply fail.
        EXPECT_TRUE (lines[0].contains (keptCopy (home).getFullPathName())) << lines[0];
    }
}

TEST (Preferences, aDeeplyNestedFileIsRefusedBeforeItIsParsed)
{
    const TemporaryHome home;
    // Well formed, but deep enough that a parser recursing once per level could exhaust its stack.
    // A crash here would take down the whole test program, so the depth has to be found without
    // such recursion.
    const auto nested = nestedFile (100000);
    home.writePreferences (nested);

    MeditationEngine engine;
    // Keeps the expected message out of the test's own output.
    CapturedStderr quiet;
    {
        const auto preferences = openPreferences();
        loadPreferences (*preferences, engine);
    }

    // The file stores sound 1, so 0 shows that nothing was taken from it.
    EXPECT_EQ (engine.sound.load(), 0) << "the defaults apply";
    EXPECT_EQ (keptCopy (home).loadFileAsString(), nested);
}

TEST (Preferences, aFileNestedAsDeepAsTheBoundIsStillRead)
{
    const TemporaryHome home;
    // PROPERTIES and the group of elements count as two of the levels.
    home.writePreferences (nestedFile (PreferencesFile::deepestReadableNesting - 1));

    const auto preferences = openPreferences();
    EXPECT_EQ (preferences->getValue ("sound"), "1");
    // A kept copy would mean the file had been judged damaged, even if its value had been read.
    EXPECT_FALSE (keptCopy (home).exists());
}

TEST (Preferences, aFileAnEditorSavedWithAByteOrderMarkIsRead)
{
    const TemporaryHome home;
    // The three bytes EF BB BF are the UTF-8 byte order mark, which stands before the XML
    // declaration and must not make the file look like something other than XML.
    home.writePreferences (
        juce::String::fromUTF8 ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<PROPERTIES><VALUE name=\"sound\" val=\"2\"/></PROPERTIES>\n"));

    const auto preferences = openPreferences();
    EXPECT_EQ (preferences->getValue ("sound"), "2");
    EXPECT_FALSE (keptCopy (home).exists());
}

TEST (Preferences, aSecondDamagedFileIsNumberedAndTheFirstKept)
{
    const TemporaryHome home;

    for (const auto* content : {"first slip", "second slip", "third slip"})
    {
        home.writePreferences (juce::String (content));
        // The returned object is dropped at once: opening alone moves the damaged file aside,
        // without a save. That frees the name for the next round's file.
        openPreferences();
    }

    // The oldest copy keeps the plain suffix and later ones count up from 1, so no earlier copy is
    // overwritten.
    EXPECT_EQ (keptCopy (home).loadFileAsString(), "first slip");
    EXPECT_EQ (keptCopy (home, ".damaged.1").loadFileAsString(), "second slip");
    EXPECT_EQ (keptCopy (home, ".damaged.2").loadFileAsString(), "third slip");
}

/** Opens the preferences on a thread of its own and tells whether that ended within the deadline.
    An open that hangs on a FIFO is set free by opening the FIFO's other end. */
bool opensPromptly (const TemporaryHome& home, const std::function<void (PreferencesFile&)>& use)
{
    // The open runs on another thread so that a hang can be seen from here. The future of
    // std::async waits in its destructor, so merely returning after the deadline would hang as
    // well.
    auto opened = std::async (std::launch::async,
                              [&]
                              {
                                  const auto preferences = openPreferences();
                                  use (*preferences);
                              });

    if (opened.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
        return true;

    // With O_NONBLOCK, opening a FIFO for writing succeeds only if a reader is there and otherwise
    // fails at once, so this rescue cannot hang itself. It lets the blocked open go on, and the
    // close then gives the reader an end of file.
    const auto writer = ::open (home.preferencesFile().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close (writer);
    // The thread uses objects of the caller by reference, so it must have ended before this
    // returns.
    opened.wait();
    return false;
}

TEST (Preferences, somethingOtherThanARegularFileIsLeftAloneAndTheDefaultsApply)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        std::function<bool (const juce::File&)> isUntouched;
    };

    const auto isFifo = [] (const juce::File& place)
    {
        struct stat status = {};
        // lstat looks at the place itself; stat would follow a link and report what it points to.
        return ::lstat (place.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode);
    };

    const auto makeFifo = [] (const juce::File& place)
    { ASSERT_EQ (::mkfifo (place.getFullPathName().toRawUTF8(), 0600), 0); };
    // /dev/zero never comes to an end, so code that read the file whole before checking its type
    // would not finish.
    const auto makeLinkToZero = [] (const juce::File& place)
    { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (place, false)); };

    const Case cases[] = {
        {"a FIFO", makeFifo, isFifo},
        {"a link to /dev/zero", makeLinkToZero,
         [] (const juce::File& place) { return place.getLinkedTarget() == juce::File ("/dev/zero"); }},
        {"a folder", [] (const juce::File& place) { ASSERT_TRUE (place.createDirectory()); },
         [] (const juce::File& place) { return place.isDirectory(); }},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const TemporaryHome home;
        // The folder has to exist first, since mkfifo and the link creation need a parent.
        ASSERT_TRUE (home.preferencesFolder().createDirectory());
        row.make (home.preferencesFile());

        MeditationEngine engine;
        // Starts as true so that the check below can pass only if the save ran and returned false.
        bool saved = true;
        EXPECT_TRUE (opensPromptly (home,
                                    [&] (PreferencesFile& preferences)
                                    {
                                        loadPreferences (preferences, engine);
                                        preferences.setValue ("reverb", 0.25);
                                        saved = preferences.saveIfNeeded();
                                    }));

        EXPECT_EQ (engine.sound.load(), 0);
        EXPECT_EQ (engine.reverb.load(), 0.6f);
        EXPECT_FALSE (saved);
        EXPECT_TRUE (row.isUntouched (home.preferencesFile()));
        // The one entry is the object that was put there: no damaged copy was made beside it.
        // Hidden files are left out of this count.
        EXPECT_EQ (home.preferencesFolder().getNumberOfChildFiles (
                       juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                   1);
    }
}

/** The permission bits of a file. */
mode_t permissionsOf (const juce::File& file)
{
    // Zeroed, so a file that cannot be examined gives 0, which no caller here expects.
    struct stat status = {};
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    // The mask drops the file type but keeps the set-id and sticky bits, so an unexpected one
    // would show.
    return status.st_mode & 07777;
}

TEST (Preferences, aSaveKeepsTheFilesPermissionsAndANewFileIsTheOwnersAlone)
{
    {
        // No file exists yet in this home, so the save creates it and chooses the mode itself.
        const TemporaryHome home;
        {
            const auto preferences = openPreferences();
            preferences->setValue ("reverb", 0.25);
            EXPECT_TRUE (preferences->saveIfNeeded());
        }
        EXPECT_EQ (permissionsOf (home.preferencesFile()), 0600u);
    }
    {
        const TemporaryHome home;
        // An empty set still writes a file, so there is one to give a mode. 0640 differs from the
        // 0600 of a new file, which tells a kept mode from a fresh one.
        home.writePreferences (juce::StringPairArray());
        ASSERT_EQ (::chmod (home.preferencesFile().getFullPathName().toRawUTF8(), 0640), 0);
        {
            const auto preferences = openPreferences();
            preferences->setValue ("reverb", 0.25);
            EXPECT_TRUE (preferences->saveIfNeeded());
        }
        EXPECT_EQ (permissionsOf (home.preferencesFile()), 0640u);
        EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
    }
}

/** Limits the size of any file this process writes while it lives, as a nearly full disk would;
    a write past the limit then fails instead of ending the process. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // Ignored before the limit is lowered, so that no write can meet the limit while the
        // signal would still end the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // The hard limit stays as it was, which lets the destructor raise the soft one again
        // without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        // Put back after the limit, the reverse of the constructor's order, for the same reason.
        std::signal (SIGXFSZ, previousHandler);
    }

    // Two objects with the same saved state would each restore it, the later one possibly undoing
    // a limit set in between.
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

TEST (Preferences, aSaveThatCannotBeWrittenWholeLeavesTheOldFileAsItWas)
{
    const TemporaryHome home;
    juce::StringPairArray values;
    values.set ("sound", "2");
    // 40 times 13 characters, 520 in all, so that a save carrying this value cannot fit under the
    // limit of 200 bytes set below.
    values.set ("note", juce::String::repeatedString ("a long value ", 40));
    home.writePreferences (values);
    const auto before = home.preferencesFile().loadFileAsString();
    ASSERT_GT (before.length(), 400);

    const auto preferences = openPreferences();
    preferences->setValue ("reverb", 0.25);
    // Declared outside the scope so that the lines can be checked after the limit is lifted and
    // stderr is back.
    juce::StringArray lines;
    {
        CapturedStderr stderrLines;
        const FileSizeLimit nearlyFull (200);
        EXPECT_FALSE (preferences->saveIfNeeded());
        // Another change fails the same way; it is not told again.
        preferences->setValue ("delay", 0.5);
        EXPECT_FALSE (preferences->saveIfNeeded());
        lines = stderrLines.lines();
    }

    EXPECT_EQ (home.preferencesFile().loadFileAsString(), before);
    // Hidden files count here, so a temporary whose name starts with a dot would be found too.
    EXPECT_EQ (home.preferencesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left behind";
    // One line for two failed saves: the second failure stays silent.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains (home.preferencesFile().getFullPathName())) << lines[0];

    // The changes are kept for a later save, which then succeeds.
    EXPECT_TRUE (preferences->saveIfNeeded());
    EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
    EXPECT_EQ (home.readPreferences()["delay"], "0.5");
    // The value read at the start is written again along with the two changes.
    EXPECT_EQ (home.readPreferences()["sound"], "2");
}

TEST (Preferences, aLinkIsFollowedAndStaysALink)
{
    const TemporaryHome home;
    const auto elsewhere = home.preferencesFolder().getSiblingFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile ("real.settings");
    juce::StringPairArray values;
    values.set ("sound", "2");
    // Writes the file at its usual place first, then moves it away and leaves a link where it was.
    home.writePreferences (values);
    ASSERT_TRUE (home.preferencesFile().moveFileTo (target));
    ASSERT_TRUE (target.createSymbolicLink (home.preferencesFile(), false));

    {
        const auto preferences = openPreferences();
        EXPECT_EQ (preferences->getValue ("sound"), "2");
        preferences->setValue ("reverb", 0.25);
        EXPECT_TRUE (preferences->saveIfNeeded());
    }

    // Renaming a new file over the link itself would leave a regular file here and the target
    // unchanged.
    EXPECT_TRUE (home.preferencesFile().isSymbolicLink());
    EXPECT_EQ (home.preferencesFile().getLinkedTarget(), target);
    EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
    EXPECT_EQ (home.readPreferences()["sound"], "2");
    // One entry in either folder means that no temporary was left beside the target or beside the
    // link.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (home.preferencesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (Preferences, aLinkToAFileOfAnotherUserIsNeverWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";

    struct Case
    {
        const char* name;
        const char* content;
    };
    // A properties file of someone else's, and a file that is no properties file at all, such as
    // /etc/passwd.
    const Case cases[] = {
        {"another user's properties", "<PROPERTIES><VALUE name=\"sound\" val=\"2\"/></PROPERTIES>"},
        {"another user's file of another kind", "root:x:0:0:root:/root:/bin/bash\n"},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const TemporaryHome home;
        const auto theirs = home.preferencesFolder().getSiblingFile ("theirs");
        ASSERT_TRUE (theirs.replaceWithText (row.content, false, false, "\n"));
        // The file now belongs to a user other than the root account running the test, which could
        // otherwise write it regardless of its mode.
        ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        ASSERT_TRUE (home.preferencesFolder().createDirectory());
        ASSERT_TRUE (theirs.createSymbolicLink (home.preferencesFile(), false));

        CapturedStderr quiet;
        {
            const auto preferences = openPreferences();
            preferences->setValue ("reverb", 0.25);
            // The result is not checked; what counts is the state of the other user's file
            // afterwards.
            preferences->saveIfNeeded();
        }

        EXPECT_EQ (theirs.loadFileAsString(), juce::String (row.content));
        struct stat status = {};
        ASSERT_EQ (::stat (theirs.getFullPathName().toRawUTF8(), &status), 0);
        // The owner is checked as well as the text, because replacing the file by a rename would
        // hand it to the user running the test even if the contents matched.
        EXPECT_EQ (status.st_uid, 65534u);
    }
}

TEST (Preferences, anEditMadeFromOutsideMeanwhileIsOverwrittenByTheNextSave)
{
    const TemporaryHome home;
    juce::StringPairArray values;
    values.set ("sound", "1");
    home.writePreferences (values);

    // The stored values are read here and kept in memory. The edit below reaches the disk only,
    // and the save writes the set in memory without reading the file again.
    const auto preferences = openPreferences();
    values.set ("sound", "2");
    values.set ("theme", "dusk");
    home.writePreferences (values);
    preferences->setValue ("reverb", 0.25);
    EXPECT_TRUE (preferences->saveIfNeeded());

    const auto stored = home.readPreferences();
    // The value from the time of opening wins over the later 2, and "theme", added after the
    // opening, is lost.
    EXPECT_EQ (stored["sound"], "1");
    EXPECT_EQ (stored["reverb"], "0.25");
    EXPECT_FALSE (stored.containsKey ("theme"));
}

TEST (Preferences, aBlankFileIsReplacedAtTheFirstSave)
{
    // An empty file and one of white space alone hold no properties to read, but neither may stand
    // in the way of saving.
    for (const auto* blank : {"", "  \n\t\n"})
    {
        SCOPED_TRACE ("\"" + juce::String (blank) + "\"");
        const TemporaryHome home;
        home.writePreferences (juce::String (blank));

        {
            const auto preferences = openPreferences();
            preferences->setValue ("reverb", 0.25);
            EXPECT_TRUE (preferences->saveIfNeeded());
        }

        EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
    }
}

} // namespace
