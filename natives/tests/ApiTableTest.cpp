// The datagram, comm-port and wireless-messaging API a MIDlet compiles against, as the ROM's
// class files hold it (javap's reading): every public interface, super-interface, method and
// constant of MIDP 2.0's javax.microedition.io datagram and comm interfaces and of the wireless
// messaging API 1.1, from a table written from their documentation.
#include "natives/tests/RomApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One expected interface. The name is in slash form because it is the key looked up among the
// ROM's classes, while the super-interfaces are in dot form because they are compared directly
// with the parsed list. A constant's value carries its type word as well, as in "String binary".
struct ApiInterface {
    const char* name;
    std::vector<const char*> extends; // dot form
    std::vector<const char*> methods; // name + descriptor
    std::vector<std::pair<const char*, const char*>> constants; // name, javap's value
};

// Each row holds what the interface itself declares, not what it inherits: UDPDatagramConnection
// names DatagramConnection but not Connection, and Datagram leaves out the read and write methods
// of its two super-interfaces. Overloads are separate entries, told apart by their descriptors, as
// with the two forms of setAddress. An empty extends list is an expectation too: the interface
// must then have no super-interface.
const std::vector<ApiInterface> kApi = {
    { "javax/microedition/io/Datagram", { "java.io.DataInput", "java.io.DataOutput" },
        { "getAddress()Ljava/lang/String;", "getData()[B", "getLength()I", "getOffset()I",
            "reset()V", "setAddress(Ljava/lang/String;)V",
            "setAddress(Ljavax/microedition/io/Datagram;)V", "setData([BII)V", "setLength(I)V" },
        {} },
    { "javax/microedition/io/DatagramConnection", { "javax.microedition.io.Connection" },
        { "getMaximumLength()I", "getNominalLength()I",
            "newDatagram(I)Ljavax/microedition/io/Datagram;",
            "newDatagram(ILjava/lang/String;)Ljavax/microedition/io/Datagram;",
            "newDatagram([BI)Ljavax/microedition/io/Datagram;",
            "newDatagram([BILjava/lang/String;)Ljavax/microedition/io/Datagram;",
            "receive(Ljavax/microedition/io/Datagram;)V",
            "send(Ljavax/microedition/io/Datagram;)V" },
        {} },
    { "javax/microedition/io/UDPDatagramConnection", { "javax.microedition.io.DatagramConnection" },
        { "getLocalAddress()Ljava/lang/String;", "getLocalPort()I" }, {} },
    { "javax/microedition/io/CommConnection", { "javax.microedition.io.StreamConnection" },
        { "getBaudRate()I", "setBaudRate(I)I" }, {} },
    { "javax/wireless/messaging/Message", {},
        { "getAddress()Ljava/lang/String;", "setAddress(Ljava/lang/String;)V",
            "getTimestamp()Ljava/util/Date;" },
        {} },
    { "javax/wireless/messaging/TextMessage", { "javax.wireless.messaging.Message" },
        { "getPayloadText()Ljava/lang/String;", "setPayloadText(Ljava/lang/String;)V" }, {} },
    { "javax/wireless/messaging/BinaryMessage", { "javax.wireless.messaging.Message" },
        { "getPayloadData()[B", "setPayloadData([B)V" }, {} },
    { "javax/wireless/messaging/MessageListener", {},
        { "notifyIncomingMessage(Ljavax/wireless/messaging/MessageConnection;)V" }, {} },
    { "javax/wireless/messaging/MessageConnection", { "javax.microedition.io.Connection" },
        { "newMessage(Ljava/lang/String;)Ljavax/wireless/messaging/Message;",
            "newMessage(Ljava/lang/String;Ljava/lang/String;)Ljavax/wireless/messaging/Message;",
            "numberOfSegments(Ljavax/wireless/messaging/Message;)I",
            "receive()Ljavax/wireless/messaging/Message;",
            "send(Ljavax/wireless/messaging/Message;)V",
            "setMessageListener(Ljavax/wireless/messaging/MessageListener;)V" },
        { { "BINARY_MESSAGE", "String binary" }, { "TEXT_MESSAGE", "String text" } } },
};

// Walks the table rather than the ROM, so a ROM interface that has no row in kApi is not looked at
// here.
TEST(ApiTable, TheDatagramCommAndMessagingInterfacesAreInTheRomAsDocumented)
{
    const auto rom = rom_api::RomClasses();
    // Both bits must be set, so the flags are masked and compared with the whole mask below; a
    // plain non-zero test would accept a public class that is no interface.
    constexpr unsigned kPublicInterface = platform::vm::kAccPublic | platform::vm::kAccInterface;
    for (const ApiInterface& api : kApi) {
        // Adds the interface's name to failures reported in this round of the loop, including
        // those raised inside the helper functions.
        SCOPED_TRACE(api.name);
        const auto found = rom.find(api.name);
        // A missing interface ends the test here, because the end iterator must not be
        // dereferenced below. The later checks are EXPECTs, so one mismatch does not hide the
        // others.
        ASSERT_NE(found, rom.end());
        const rom_api::JavapClass& cls = found->second;
        EXPECT_EQ(cls.flags & kPublicInterface, kPublicInterface);
        // Copied into std::string so that the vectors can be compared by content. The comparison
        // also covers order and count: Datagram must list java.io.DataInput before
        // java.io.DataOutput.
        std::vector<std::string> extends(api.extends.begin(), api.extends.end());
        EXPECT_EQ(cls.interfaces, extends);
        rom_api::ExpectMethods(cls, api.methods, false);
        rom_api::ExpectConstants(cls, api.constants);
    }
}

} // namespace
