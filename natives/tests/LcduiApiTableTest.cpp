// The user interface API a MIDlet compiles against, as the ROM's class files hold it (javap's
// reading): every public class, interface, super-class, constructor, method and constant of
// MIDP 2.0's javax.microedition.lcdui and javax.microedition.lcdui.game, from the table in
// tests/data/lcdui-api.txt written from their documentation. Whatever the ROM lacks or holds
// otherwise is listed, one line a member, in one failure.
#include "natives/tests/RomApi.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rom_api::JavapClass;
using rom_api::JavapMember;

// The table's shorthands for the two packages.
std::string Expand(const std::string& descriptor)
{
    // The replacement brings the descriptor's leading L but no closing semicolon, which the table
    // has to write itself: "setFont(%Font;)V" becomes "setFont(Ljavax/microedition/lcdui/Font;)V".
    // Text without either sign comes back unchanged.
    std::string out;
    for (const char c : descriptor) {
        if (c == '%')
            out += "Ljavax/microedition/lcdui/";
        else if (c == '$')
            out += "Ljavax/microedition/lcdui/game/";
        else
            out += c;
    }
    return out;
}

// Holds its own copy of the class map. The pointers its lookups hand out point into that copy, so
// they are good only while the Rom object lives.
class Rom {
public:
    Rom()
        : m_classes(rom_api::RomClasses())
    {
    }
    const JavapClass* Find(const std::string& name) const
    {
        // A name the map does not hold gives null, and this is also what ends the super-class
        // walks below.
        const auto at = m_classes.find(name);
        return at == m_classes.end() ? nullptr : &at->second;
    }
    // The member in the class or the nearest of its super-classes in the ROM.
    const JavapMember* Method(const JavapClass& cls, const std::string& nameAndDescriptor) const
    {
        // Name and descriptor are compared as one string, so overloads stay apart. The walk
        // follows super-classes only, not interfaces.
        for (const JavapClass* c = &cls; c; c = Find(c->superClass))
            for (const JavapMember& m : c->methods)
                if (m.name + m.descriptor == nameAndDescriptor)
                    return &m;
        return nullptr;
    }
    const JavapMember* Field(const JavapClass& cls, const std::string& name) const
    {
        // Fields are matched by name alone; the caller compares the type or value, so a wrong type
        // is reported as such and not as a missing field.
        for (const JavapClass* c = &cls; c; c = Find(c->superClass))
            for (const JavapMember& f : c->fields)
                if (f.name == name)
                    return &f;
        return nullptr;
    }

private:
    std::map<std::string, JavapClass> m_classes;
};

TEST(LcduiApiTable, EveryDocumentedMemberOfTheUserInterfaceIsInTheRom)
{
    using namespace platform::vm;
    const Rom rom;
    std::istringstream table(rom_api::ReadFile(MIVREL_LCDUI_API_TABLE));
    std::vector<std::string> wrong;
    // The class that the member lines now being read belong to. It is null before the first class
    // line and after a class the ROM lacks, so that one missing class gives one entry and not one
    // for each of its members.
    const JavapClass* cls = nullptr;
    std::string className;
    int members = 0;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "class" || kind == "interface") {
            std::string super;
            words >> className;
            // Only a class line names a super-class. On an interface line the words after the name
            // are already the super-interfaces read further down.
            if (kind == "class")
                words >> super;
            cls = rom.Find(className);
            if (!cls) {
                wrong.push_back(className + ": no such class");
                continue;
            }
            if (!(cls->flags & kAccPublic))
                wrong.push_back(className + ": not public");
            if (((cls->flags & kAccInterface) != 0) != (kind == "interface"))
                wrong.push_back(
                    className + ": not " + (kind == "class" ? "a class" : "an interface"));
            // An empty super-class in the ROM's reading is accepted where the table says
            // java/lang/Object.
            const bool object = super == "java/lang/Object" && cls->superClass.empty();
            if (kind == "class" && cls->superClass != super && !object)
                wrong.push_back(className + ": extends " + cls->superClass + ", not " + super);
            // The rest of the line is one interface a word. Interfaces the ROM has beyond these
            // are not reported.
            for (std::string implemented; words >> implemented;) {
                bool found = false;
                for (const std::string& i : cls->interfaces)
                    found |= i == implemented;
                if (!found)
                    wrong.push_back(className + ": does not implement " + implemented);
            }
            continue;
        }
        std::string name;
        words >> name;
        // Counted before the class is checked, so a missing class does not lower the total tested
        // at the end.
        ++members;
        if (!cls)
            continue;
        const std::string where = className + "." + Expand(name);
        if (kind == "m" || kind == "s" || kind == "p") {
            const JavapMember* m = rom.Method(*cls, Expand(name));
            // For "p" the mask below holds both access bits, so a public method passes where a
            // protected one is documented. For "m" and "s" it is the public bit alone.
            const unsigned access = kind == "p" ? kAccProtected : kAccPublic;
            if (!m)
                wrong.push_back(where + ": missing");
            else if (!(m->flags & (kAccPublic | access)))
                wrong.push_back(where + ": not " + (kind == "p" ? "protected" : "public"));
            else if (((m->flags & kAccStatic) != 0) != (kind == "s"))
                wrong.push_back(where + (kind == "s" ? ": not static" : ": static"));
            continue;
        }
        const JavapMember* f = rom.Field(*cls, name);
        const unsigned access = kind == "pc" ? kAccProtected : kAccPublic;
        if (!f) {
            wrong.push_back(where + ": missing");
            continue;
        }
        // All three bits must be set, so unlike a method, a field documented as protected fails
        // when it is public.
        if ((f->flags & (access | kAccStatic | kAccFinal)) != (access | kAccStatic | kAccFinal))
            wrong.push_back(
                where + ": not " + (kind == "pc" ? "protected" : "public") + " static final");
        std::string rest;
        // Takes the rest of the line after the blanks, so a value with spaces in it stays whole.
        // Kind "f" gives a type here, the other kinds a constant's value.
        std::getline(words >> std::ws, rest);
        if (kind == "f" && f->descriptor != Expand(rest))
            wrong.push_back(where + ": of type " + f->descriptor);
        else if (kind != "f" && f->constantValue != rest)
            wrong.push_back(where + ": " + f->constantValue + ", not " + rest);
    }
    // Guards against an empty or cut-off table, which would otherwise leave nothing to complain
    // about and pass.
    EXPECT_GT(members, 400);
    std::string list;
    for (const std::string& w : wrong)
        list += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " members differ from the documentation:" << list;
}

} // namespace
