// The datagram, comm-port and wireless-messaging API a MIDlet compiles against, as the ROM's
// class files hold it (javap's reading): every public interface, super-interface, method and
// constant of MIDP 2.0's javax.microedition.io datagram and comm interfaces and of the wireless
// messaging API 1.1, from a table written from their documentation.
#include "platform/testsupport/Java.h"
#include "platform/vm/ClassFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ApiInterface {
    const char* name;
    std::vector<const char*> extends; // dot form
    std::vector<const char*> methods; // name + descriptor
    std::vector<std::pair<const char*, const char*>> constants; // name, javap's value
};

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

TEST(ApiTable, TheDatagramCommAndMessagingInterfacesAreInTheRomAsDocumented)
{
    std::ifstream in(MIVREL_ROM_JAVAP);
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, platform::testsupport::JavapClass> rom;
    for (auto& cls : platform::testsupport::ParseJavapClasses(text.str()))
        rom[cls.thisClass] = cls;
    constexpr unsigned kPublicInterface = platform::vm::kAccPublic | platform::vm::kAccInterface;
    for (const ApiInterface& api : kApi) {
        SCOPED_TRACE(api.name);
        const auto found = rom.find(api.name);
        ASSERT_NE(found, rom.end());
        const platform::testsupport::JavapClass& cls = found->second;
        EXPECT_EQ(cls.flags & kPublicInterface, kPublicInterface);
        std::vector<std::string> extends(api.extends.begin(), api.extends.end());
        EXPECT_EQ(cls.interfaces, extends);
        std::map<std::string, unsigned> methods;
        for (const auto& method : cls.methods)
            methods[method.name + method.descriptor] = method.flags;
        for (const char* method : api.methods) {
            const auto at = methods.find(method);
            EXPECT_TRUE(at != methods.end() && (at->second & platform::vm::kAccPublic))
                << "no public " << method;
        }
        std::map<std::string, const platform::testsupport::JavapMember*> fields;
        for (const auto& field : cls.fields)
            fields[field.name] = &field;
        for (const auto& [name, value] : api.constants) {
            const auto at = fields.find(name);
            ASSERT_NE(at, fields.end()) << name;
            EXPECT_EQ(at->second->constantValue, value) << name;
            constexpr unsigned kConstant
                = platform::vm::kAccPublic | platform::vm::kAccStatic | platform::vm::kAccFinal;
            EXPECT_EQ(at->second->flags & kConstant, kConstant) << name;
        }
    }
}

} // namespace
