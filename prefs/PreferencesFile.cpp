// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/PreferencesFile.h"

#include "posix/AtomicReplacement.h"
#include "posix/Paths.h"
#include "posix/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{

constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

using posix::Contents;

void tell (const juce::String& line)
{
    posix::tell (line.toStdString());
}

juce::String lastError()
{
    return posix::lastError();
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** Whether the markup nests elements deeper than the bound, found without recursion so that no
    depth of nesting can exhaust the stack. Comments, character data and quoted attribute values
    are stepped over; markup cut short is left to the parser to refuse. */
bool nestsTooDeeply (std::string_view text)
{
    int depth = 0;
    std::size_t at = 0;

    const auto skipPast = [&] (std::string_view end, std::size_t from)
    {
        const auto found = text.find (end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };

    while ((at = text.find ('<', at)) != std::string_view::npos)
    {
        const auto rest = text.substr (at);

        if (rest.rfind ("<!--", 0) == 0)
            at = skipPast ("-->", at + 4);
        else if (rest.rfind ("<![CDATA[", 0) == 0)
            at = skipPast ("]]>", at + 9);
        else if (rest.rfind ("</", 0) == 0)
        {
            --depth;
            at = skipPast (">", at + 2);
        }
        else
        {
            char quote = 0;
            std::size_t end = at + 1;

            for (; end < text.size(); ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = (c == quote) ? '\0' : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (end < text.size() && text[end - 1] != '/' && text[at + 1] != '?' && text[at + 1] != '!' &&
                ++depth > PreferencesFile::deepestReadableNesting)
                return true;

            at = end;
        }
    }

    return false;
}

/** Why bytes that hold something are not a properties file that JUCE's XML reader can take safely;
    nothing when they are. */
/** Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
    U+10FFFF. JUCE's own check lets overlong forms through, and its strings then overrun the room
    they measured for them. */
bool isStrictUtf8 (std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[at]);
        int following = 0;
        unsigned char lowest = 0x80, highest = 0xbf;

        if (lead < 0x80)
            following = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            following = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            lowest = lead == 0xe0 ? 0xa0 : 0x80;
            highest = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            lowest = lead == 0xf0 ? 0x90 : 0x80;
            highest = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (text.size() - at <= static_cast<std::size_t> (following))
            return false;

        for (int i = 1; i <= following; ++i)
        {
            const auto next = static_cast<unsigned char> (text[at + static_cast<std::size_t> (i)]);
            if (next < (i == 1 ? lowest : 0x80) || next > (i == 1 ? highest : 0xbf))
                return false;
        }

        at += static_cast<std::size_t> (following) + 1;
    }

    return true;
}

/** Every '&' opens a reference that a ';' closes, a few letters, digits or '#' later: JUCE's reader
    runs past the end of the text after an unfinished one. */
bool referencesAreClosed (std::string_view text)
{
    constexpr std::size_t longestReference = 12;

    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto close = text.find_first_not_of (
            "#0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", at + 1);
        if (close == std::string_view::npos || text[close] != ';' || close == at + 1 ||
            close - at > longestReference)
            return false;
    }

    return true;
}

std::optional<juce::String> whyNotReadable (const std::string& bytes)
{
    // We only ever write XML; JUCE's readers of its binary forms trust the lengths they find.
    if (bytes.rfind ("PROP", 0) == 0 || bytes.rfind ("CPRP", 0) == 0)
        return "it is in a binary form";

    const std::string_view text (bytes);

    // JUCE's reader runs past the end of text that is not valid UTF-8.
    if (!isStrictUtf8 (text))
        return "it is not UTF-8 text";

    if (!referencesAreClosed (text))
        return "it holds an unfinished character reference";

    const auto start = text.find_first_not_of (" \t\r\n");
    const auto body = text.substr (start == std::string_view::npos ? text.size() : start);

    // JUCE's reader never returns from a processing instruction inside the document; we write none
    // but the declaration at the top.
    const auto declarationEnd = body.rfind ("<?xml", 0) == 0 ? body.find ("?>") : std::string_view::npos;
    if (body.find ("<?", declarationEnd == std::string_view::npos ? 0 : declarationEnd + 2) !=
        std::string_view::npos)
        return "it holds a processing instruction";

    // A document type may declare entities; ours has none.
    if (body.find ("<!DOCTYPE") != std::string_view::npos)
        return "it declares a document type";

    if (nestsTooDeeply (body))
        return "its elements nest more than " + juce::String (PreferencesFile::deepestReadableNesting) +
               " deep";

    return std::nullopt;
}

bool isBlank (const std::string& bytes)
{
    return bytes.find_first_not_of (" \t\r\n") == std::string::npos;
}

/** Moves a damaged file out of the way, beside itself, never over another file. A link is moved as
    it is: what it points at stays where it is. */
std::optional<juce::File> moveAside (const juce::File& place)
{
    const auto from = pathOf (place);

    for (int number = 0; number < 1000; ++number)
    {
        const auto to = from + ".damaged" + (number == 0 ? std::string() : "." + std::to_string (number));

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return juce::File (juce::String (to));

        if (errno == EEXIST)
            continue;

        // A file system that cannot refuse to replace: look first.
        if (errno == EINVAL)
        {
            struct stat existing = {};
            if (::lstat (to.c_str(), &existing) == 0)
                continue;
            if (::rename (from.c_str(), to.c_str()) == 0)
                return juce::File (juce::String (to));
        }

        return std::nullopt;
    }

    errno = EEXIST;
    return std::nullopt;
}

/** Replaces the file at path with text, or leaves it exactly as it was and says why not. */
std::optional<juce::String> replaceAtomically (const std::string& path, const juce::String& text)
{
    struct stat old = {};

    if (::lstat (path.c_str(), &old) == 0)
    {
        if (!S_ISREG (old.st_mode))
            return juce::String ("it is not a regular file");
        if (old.st_uid != ::geteuid())
            return juce::String ("it belongs to another user");
    }
    else if (errno != ENOENT)
        return lastError();

    // The preferences are the user's private business: a new file is readable by its owner alone.
    posix::AtomicReplacement replacement (path, S_IRUSR | S_IWUSR);
    const auto* bytes = text.toRawUTF8();

    if (!replacement.isOpen() || !posix::writeAll (replacement.descriptor(), bytes, std::strlen (bytes)) ||
        replacement.commit() != posix::AtomicReplacement::Outcome::done)
        return lastError();

    return std::nullopt;
}

} // namespace

PreferencesFile::PreferencesFile (const juce::File& place)
    : file (place)
{
    read();
}

PreferencesFile::~PreferencesFile()
{
    saveIfNeeded();
}

void PreferencesFile::propertyChanged()
{
    needsWriting = true;
}

bool PreferencesFile::saveIfNeeded()
{
    return !needsWriting || save();
}

void PreferencesFile::read()
{
    const auto where = file.getFullPathName();
    auto contents = posix::readBounded (pathOf (file), static_cast<std::size_t> (largestReadableSize));

    switch (contents.kind)
    {
        case Contents::Kind::nothing:
            return;
        case Contents::Kind::notARegularFile:
            mayWrite = false;
            tell (where + " is not a regular file: it is left alone and the defaults are used");
            return;
        case Contents::Kind::unreadable:
            mayWrite = false;
            tell ("the preferences file " + where + " cannot be opened (" + juce::String (contents.error) +
                  "): it is left alone and the defaults are used");
            return;
        case Contents::Kind::tooLarge:
        case Contents::Kind::bytes:
            break;
    }

    // An editor may have put a byte order mark in front; we write none.
    if (contents.bytes.rfind ("\xEF\xBB\xBF", 0) == 0)
        contents.bytes.erase (0, 3);

    if (contents.kind == Contents::Kind::bytes && isBlank (contents.bytes))
        return;

    auto problem = contents.kind == Contents::Kind::tooLarge
                       ? std::optional<juce::String> ("it is larger than " +
                                                      juce::String (largestReadableSize / 1024) + " KB")
                       : whyNotReadable (contents.bytes);
    std::unique_ptr<juce::XmlElement> document;

    if (!problem)
    {
        document = juce::parseXML (
            juce::String::fromUTF8 (contents.bytes.data(), static_cast<int> (contents.bytes.size())));
        if (document == nullptr)
            problem = "it is not well-formed XML";
        else if (!document->hasTagName (rootTag))
            problem = "it is not a properties file";
        else
            // JUCE's writer crashes on a value whose XML holds both text and elements; we write none.
            for (const auto* value : document->getChildWithTagNameIterator (valueTag))
                if (value->getNumChildElements() > 0)
                    for (const auto* child : value->getChildIterator())
                        if (child->getNumChildElements() > 0 || child->isTextElement())
                            problem = "a value in it mixes text and elements";
    }

    if (problem)
    {
        if (const auto kept = moveAside (file))
            tell ("the preferences file " + where + " cannot be read (" + *problem + "): it was moved to " +
                  kept->getFullPathName() + " and the defaults are used");
        else
        {
            mayWrite = false;
            tell ("the preferences file " + where + " cannot be read (" + *problem + ") nor moved aside (" +
                  lastError() + "): it is left alone and the defaults are used");
        }
        return;
    }

    // As JUCE's properties file reads it: a value is its "val" attribute, or the XML it holds.
    for (const auto* value : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* held = value->getFirstChildElement();
        getAllProperties().set (
            name, held != nullptr
                      ? held->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                      : value->getStringAttribute (valueAttribute));
    }
}

bool PreferencesFile::save()
{
    if (!mayWrite)
        return false;

    // The form JUCE's properties file writes, so that either can read what the other wrote.
    juce::XmlElement document (rootTag);
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (auto held = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (held.release());
        else
            value->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    const auto place = pathOf (file);
    std::string target;
    const int unfollowed = posix::followLinks (place, target);

    // Only our own folder is made; a link's target must lie in a folder that exists.
    // A slider moved on a full disk fails many saves in a row: say so once, until a save succeeds.
    const auto fail = [this] (const juce::String& line)
    {
        if (!failureTold)
            tell (line);
        failureTold = true;
        return false;
    };

    if (target == place && file.getParentDirectory().createDirectory().failed())
        return fail ("the preferences could not be saved: the folder " +
                     file.getParentDirectory().getFullPathName() + " cannot be made");

    if (const auto problem = unfollowed != 0 ? std::optional<juce::String> (std::strerror (unfollowed))
                                             : replaceAtomically (target, document.toString()))
        return fail ("the preferences could not be saved to " + juce::String (target) + " (" + *problem +
                     "): the file there is left as it was");

    failureTold = false;

    needsWriting = false;
    return true;
}
