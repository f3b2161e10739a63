// The ROM's javax.microedition.io and javax.microedition.pki as javap reads their class files,
// against a table of MIDP 2.0's API written from its documentation: every public class and
// interface with its supertypes, and every public constant (with its value), constructor and
// method with its descriptor.
#include "platform/testsupport/Java.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::testsupport::JavapClass;
using platform::testsupport::JavapMember;

// Access flag bits as the Java class file format defines them.
constexpr unsigned kPublic = 0x0001, kStatic = 0x0008, kFinal = 0x0010, kInterface = 0x0200;

// One expected class or interface. The spelling of members must match what PublicMembers builds,
// character for character, as they are compared as plain strings. super stays null for an
// interface, which switches the superclass check off.
struct ApiClass {
    const char* name; // slash form
    bool isInterface;
    const char* super; // slash form, for classes
    std::vector<std::string> interfaces; // dot form
    // "name descriptor" for methods and constructors, "name descriptor = value" for constants
    std::vector<std::string> members;
};

const std::string kString = "Ljava/lang/String;";

// Builds the expected table, putting the long member lists together first and the rows that use
// them last. The rows give only what a type declares itself: StreamConnection has no members
// because its stream methods belong to its two super-interfaces, while HttpsConnection lists
// getPort again because it redeclares it.
std::vector<ApiClass> Api()
{
    // A short name for the String descriptor, which keeps the concatenations below readable. "GET
    // " + S + " = String GET" becomes "GET Ljava/lang/String; = String GET".
    const std::string S = kString;
    std::vector<std::string> http = {
        "HEAD " + S + " = String HEAD",
        "GET " + S + " = String GET",
        "POST " + S + " = String POST",
    };
    // The numbers have gaps, such as 305 followed by 307, so each name is paired with its value
    // instead of being counted up.
    const std::pair<const char*, int> codes[] = { { "HTTP_OK", 200 }, { "HTTP_CREATED", 201 },
        { "HTTP_ACCEPTED", 202 }, { "HTTP_NOT_AUTHORITATIVE", 203 }, { "HTTP_NO_CONTENT", 204 },
        { "HTTP_RESET", 205 }, { "HTTP_PARTIAL", 206 }, { "HTTP_MULT_CHOICE", 300 },
        { "HTTP_MOVED_PERM", 301 }, { "HTTP_MOVED_TEMP", 302 }, { "HTTP_SEE_OTHER", 303 },
        { "HTTP_NOT_MODIFIED", 304 }, { "HTTP_USE_PROXY", 305 }, { "HTTP_TEMP_REDIRECT", 307 },
        { "HTTP_BAD_REQUEST", 400 }, { "HTTP_UNAUTHORIZED", 401 }, { "HTTP_PAYMENT_REQUIRED", 402 },
        { "HTTP_FORBIDDEN", 403 }, { "HTTP_NOT_FOUND", 404 }, { "HTTP_BAD_METHOD", 405 },
        { "HTTP_NOT_ACCEPTABLE", 406 }, { "HTTP_PROXY_AUTH", 407 }, { "HTTP_CLIENT_TIMEOUT", 408 },
        { "HTTP_CONFLICT", 409 }, { "HTTP_GONE", 410 }, { "HTTP_LENGTH_REQUIRED", 411 },
        { "HTTP_PRECON_FAILED", 412 }, { "HTTP_ENTITY_TOO_LARGE", 413 },
        { "HTTP_REQ_TOO_LONG", 414 }, { "HTTP_UNSUPPORTED_TYPE", 415 },
        { "HTTP_UNSUPPORTED_RANGE", 416 }, { "HTTP_EXPECT_FAILED", 417 },
        { "HTTP_INTERNAL_ERROR", 500 }, { "HTTP_NOT_IMPLEMENTED", 501 },
        { "HTTP_BAD_GATEWAY", 502 }, { "HTTP_UNAVAILABLE", 503 }, { "HTTP_GATEWAY_TIMEOUT", 504 },
        { "HTTP_VERSION", 505 } };
    for (const auto& [name, value] : codes)
        http.push_back(std::string(name) + " I = int " + std::to_string(value));
    // These getters take no argument and return a String, so only the name differs: "getURL ()"
    // becomes "getURL ()Ljava/lang/String;".
    for (const char* m : { "getURL ()", "getProtocol ()", "getHost ()", "getFile ()", "getRef ()",
             "getQuery ()", "getRequestMethod ()", "getResponseMessage ()" })
        http.push_back(std::string(m) + S);
    // The members with other signatures. getHeaderField appears twice, by String key and by int
    // index, and only the descriptor tells the two apart. J stands for long, so the date getters
    // end in J.
    http.insert(http.end(),
        { "getPort ()I", "setRequestMethod (" + S + ")V", "getRequestProperty (" + S + ")" + S,
            "setRequestProperty (" + S + S + ")V", "getResponseCode ()I", "getExpiration ()J",
            "getDate ()J", "getLastModified ()J", "getHeaderField (" + S + ")" + S,
            "getHeaderFieldInt (" + S + "I)I", "getHeaderFieldDate (" + S + "J)J",
            "getHeaderField (I)" + S, "getHeaderFieldKey (I)" + S });
    const std::string connection = "Ljavax/microedition/io/Connection;";
    const std::string certificate = "Ljavax/microedition/pki/Certificate;";
    const std::string info = "Ljavax/microedition/io/SecurityInfo;";
    // Constructors carry their class file name <init> and return V. B is a byte, the type of the
    // reason code.
    std::vector<std::string> certificateException = {
        "<init> (" + certificate + "B)V",
        "<init> (" + S + certificate + "B)V",
        "getCertificate ()" + certificate,
        "getReason ()B",
    };
    // The position in this list is the value: the loop below adds one to the index, so
    // BAD_EXTENSIONS is 1 and VERIFICATION_FAILED is 14. Moving a name changes what the test
    // expects.
    const char* reasons[] = { "BAD_EXTENSIONS", "CERTIFICATE_CHAIN_TOO_LONG", "EXPIRED",
        "UNAUTHORIZED_INTERMEDIATE_CA", "MISSING_SIGNATURE", "NOT_YET_VALID", "SITENAME_MISMATCH",
        "UNRECOGNIZED_ISSUER", "UNSUPPORTED_SIGALG", "INAPPROPRIATE_KEY_USAGE", "BROKEN_CHAIN",
        "ROOT_CA_EXPIRED", "UNSUPPORTED_PUBLIC_KEY_TYPE", "VERIFICATION_FAILED" };
    // The bound repeats the length of the list above, so the two have to change together. The
    // field's descriptor is B although the value reads "int", because a class file stores a byte
    // constant as an int.
    for (int i = 0; i < 14; ++i)
        certificateException.push_back(
            std::string(reasons[i]) + " B = int " + std::to_string(i + 1));
    // Interface names are in dot form and in declaration order here, as the test compares the
    // whole list: StreamConnection must name InputConnection before OutputConnection.
    return {
        { "javax/microedition/io/Connection", true, nullptr, {}, { "close ()V" } },
        { "javax/microedition/io/Connector", false, "java/lang/Object", {},
            { "READ I = int 1", "WRITE I = int 2", "READ_WRITE I = int 3",
                "open (" + S + ")" + connection, "open (" + S + "I)" + connection,
                "open (" + S + "IZ)" + connection,
                "openDataInputStream (" + S + ")Ljava/io/DataInputStream;",
                "openDataOutputStream (" + S + ")Ljava/io/DataOutputStream;",
                "openInputStream (" + S + ")Ljava/io/InputStream;",
                "openOutputStream (" + S + ")Ljava/io/OutputStream;" } },
        { "javax/microedition/io/ConnectionNotFoundException", false, "java/io/IOException", {},
            { "<init> ()V", "<init> (" + S + ")V" } },
        { "javax/microedition/io/InputConnection", true, nullptr,
            { "javax.microedition.io.Connection" },
            { "openInputStream ()Ljava/io/InputStream;",
                "openDataInputStream ()Ljava/io/DataInputStream;" } },
        { "javax/microedition/io/OutputConnection", true, nullptr,
            { "javax.microedition.io.Connection" },
            { "openOutputStream ()Ljava/io/OutputStream;",
                "openDataOutputStream ()Ljava/io/DataOutputStream;" } },
        { "javax/microedition/io/StreamConnection", true, nullptr,
            { "javax.microedition.io.InputConnection", "javax.microedition.io.OutputConnection" },
            {} },
        { "javax/microedition/io/ContentConnection", true, nullptr,
            { "javax.microedition.io.StreamConnection" },
            { "getType ()" + S, "getEncoding ()" + S, "getLength ()J" } },
        { "javax/microedition/io/StreamConnectionNotifier", true, nullptr,
            { "javax.microedition.io.Connection" },
            { "acceptAndOpen ()Ljavax/microedition/io/StreamConnection;" } },
        { "javax/microedition/io/HttpConnection", true, nullptr,
            { "javax.microedition.io.ContentConnection" }, http },
        { "javax/microedition/io/HttpsConnection", true, nullptr,
            { "javax.microedition.io.HttpConnection" },
            { "getSecurityInfo ()" + info, "getPort ()I" } },
        { "javax/microedition/io/SecurityInfo", true, nullptr, {},
            { "getServerCertificate ()" + certificate, "getProtocolVersion ()" + S,
                "getProtocolName ()" + S, "getCipherSuite ()" + S } },
        { "javax/microedition/io/SocketConnection", true, nullptr,
            { "javax.microedition.io.StreamConnection" },
            { "DELAY B = int 0", "LINGER B = int 1", "KEEPALIVE B = int 2", "RCVBUF B = int 3",
                "SNDBUF B = int 4", "setSocketOption (BI)V", "getSocketOption (B)I",
                "getLocalAddress ()" + S, "getLocalPort ()I", "getAddress ()" + S,
                "getPort ()I" } },
        { "javax/microedition/io/SecureConnection", true, nullptr,
            { "javax.microedition.io.SocketConnection" }, { "getSecurityInfo ()" + info } },
        { "javax/microedition/io/ServerSocketConnection", true, nullptr,
            { "javax.microedition.io.StreamConnectionNotifier" },
            { "getLocalAddress ()" + S, "getLocalPort ()I" } },
        { "javax/microedition/pki/Certificate", true, nullptr, {},
            { "getSubject ()" + S, "getIssuer ()" + S, "getType ()" + S, "getVersion ()" + S,
                "getSigAlgName ()" + S, "getNotBefore ()J", "getNotAfter ()J",
                "getSerialNumber ()" + S } },
        { "javax/microedition/pki/CertificateException", false, "java/io/IOException", {},
            certificateException },
    };
}

// Gives an empty string when the file cannot be opened; the test then stops at the first class it
// looks up.
std::string ReadText(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The public members of the class as the table writes them.
std::vector<std::string> PublicMembers(const JavapClass& cls)
{
    // Members that are not public are left out, so private helpers and package-level fields of the
    // ROM's classes do not count as extra API.
    std::vector<std::string> members;
    for (const JavapMember& f : cls.fields) {
        // Only a public static final field is written with its value. Any other public field
        // becomes a bare name and descriptor, which no row of the table contains, so the test
        // reports it as not in the API.
        if ((f.flags & kPublic) && (f.flags & kStatic) && (f.flags & kFinal))
            members.push_back(f.name + " " + f.descriptor + " = " + f.constantValue);
        else if (f.flags & kPublic)
            members.push_back(f.name + " " + f.descriptor);
    }
    // Public constructors come through here as well, under the name <init>, and match the
    // constructor rows of the table.
    for (const JavapMember& m : cls.methods) {
        if (m.flags & kPublic)
            members.push_back(m.name + " " + m.descriptor);
    }
    return members;
}

// Checks each listed type for its kind, supertypes and members. Types of the ROM without a row in
// Api() are not examined, so a further public class in these packages would pass unnoticed here.
TEST(ConnectionApi, TheRomHoldsEveryPublicClassAndMemberOfMidpsConnectionPackages)
{
    // Keyed by the class's own name in slash form, the form ApiClass::name uses.
    std::map<std::string, JavapClass> rom;
    for (auto& cls : platform::testsupport::ParseJavapClasses(ReadText(MIVREL_ROM_JAVAP)))
        rom[cls.thisClass] = cls;
    for (const ApiClass& api : Api()) {
        SCOPED_TRACE(api.name);
        const auto found = rom.find(api.name);
        // Has to be an ASSERT, since found is dereferenced next; a missing type therefore ends the
        // whole test rather than this round only.
        ASSERT_NE(found, rom.end()) << "not in the ROM";
        const JavapClass& cls = found->second;
        EXPECT_TRUE(cls.flags & kPublic);
        // Comparing with != 0 turns the masked bit, 0x0200 when set, into a bool that can equal
        // isInterface.
        EXPECT_EQ((cls.flags & kInterface) != 0, api.isInterface);
        // Rows for interfaces hold null here, and building a string comparison from null would be
        // undefined, so they are skipped.
        if (api.super) {
            EXPECT_EQ(cls.superClass, api.super);
        }
        EXPECT_EQ(cls.interfaces, api.interfaces);
        const std::vector<std::string> members = PublicMembers(cls);
        // The two loops compare the sets in both directions. A constant with a wrong value fails
        // in both: were HTTP_OK 201 in the ROM, "HTTP_OK I = int 200" would be reported missing
        // and "HTTP_OK I = int 201" as not in the API.
        for (const std::string& member : api.members)
            EXPECT_NE(std::find(members.begin(), members.end(), member), members.end())
                << "missing: " << member;
        // Nothing public beyond the API
        for (const std::string& member : members)
            EXPECT_NE(std::find(api.members.begin(), api.members.end(), member), api.members.end())
                << "not in the API: " << member;
    }
}

} // namespace
