// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

/** Points HOME at a fresh empty folder for the life of the object, so that the preferences file
    (~/.Quenari/Quenari.settings) and the journal (~/.local/share/quenari/journal.csv, with no
    XDG_DATA_HOME to move it) are the test's own. */
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (makeOwnFolder())
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        folder.deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File journalFile() const { return folder.getChildFile (".local/share/quenari/journal.csv"); }

    juce::File preferencesFolder() const { return folder.getChildFile (".Quenari"); }
    juce::File preferencesFile() const { return preferencesFolder().getChildFile ("Quenari.settings"); }

    /** Writes the preferences file with exactly this text. */
    void writePreferences (const juce::String& text) const
    {
        preferencesFolder().createDirectory();
        preferencesFile().replaceWithText (text, false, false, nullptr);
    }

    /** Writes a well-formed preferences file holding the given name="value" pairs. */
    void writePreferences (const juce::StringPairArray& values) const
    {
        juce::XmlElement root ("PROPERTIES");

        for (const auto& key : values.getAllKeys())
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", values[key]);
        }

        preferencesFolder().createDirectory();
        root.writeTo (preferencesFile());
    }

    /** The stored preferences as name → value; empty when the file is missing or unreadable. */
    juce::StringPairArray readPreferences() const
    {
        juce::StringPairArray values;

        if (const auto root = juce::parseXMLIfTagMatches (preferencesFile(), "PROPERTIES"))
            for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
                values.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

        return values;
    }

private:
    juce::File folder;

    /** mkdtemp creates the folder in the same step as it picks the name, so two test processes
        started together can never be handed the same one. */
    static juce::File makeOwnFolder()
    {
        const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("quenari-home-XXXXXX")
                                 .getFullPathName()
                                 .toStdString();
        std::string name (pattern);

        if (::mkdtemp (name.data()) == nullptr)
            throw std::runtime_error ("cannot make a temporary home from " + pattern);

        return juce::File (name);
    }
    std::string previousHome;
};
