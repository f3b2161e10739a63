// mivrel-comhost: the host side of the two in-process servers of the handset, for a user and
// the tests. It loads a library as its host does (open, DllMain attach, the exports), finds the
// class to use where the host finds it in the registry, and passes one SMS (as the Inbox hands
// it to its rule clients) or one download (as the browser runs it through a MIME filter)
// through it, printing each result as a "name=value" line.
//
//   mivrel-comhost register LIBRARY | unregister LIBRARY
//   mivrel-comhost sms [--time FILETIME | --no-time] [--unknown-message] [--fail-folder]
//                  [--fail-delete] [--library LIBRARY]
//   mivrel-comhost download SOURCE OUTPUT URL [--type MIME] [--no-filter-mode] [--chunk BYTES]
//                  [--library LIBRARY]
//
// Without --library the server is the one the class table names for the registered class.
#include "platform/com/InprocServer.h"
#include "platform/com/MessageStore.h"
#include "platform/com/UrlMon.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"
#include "platform/win/Version.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::com::InprocServer;

constexpr char16_t kRulesKey[] = u"Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";
// Ends in a backslash because RegisteredMimeFilter appends the type directly to it.
constexpr char16_t kFiltersKey[] = u"PROTOCOLS\\Filter\\";

const char kUsage[] = "usage: mivrel-comhost register|unregister LIBRARY\n"
                      "       mivrel-comhost sms LIBRARY [--time FILETIME | --no-time] "
                      "[--unknown-message] [--fail-folder] [--fail-delete]\n"
                      "       mivrel-comhost download LIBRARY SOURCE OUTPUT URL [--type MIME] "
                      "[--no-filter-mode] [--chunk BYTES]\n";

// Gives the exit status for a bad command line, 2, which a caller can tell from the 1 of a run
// that failed.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The cast to unsigned keeps a failure code at eight hex digits: E_UNEXPECTED prints as
// 0x8000FFFF.
void Print(const char* name, HRESULT hr)
{
    std::printf("%s=0x%08X\n", name, static_cast<unsigned>(hr));
}

// Counts and enum values are printed in decimal; callers cast them to long long to pick this
// overload over the one for an HRESULT.
void Print(const char* name, long long value) { std::printf("%s=%lld\n", name, value); }

// Gives nothing when the value is missing, is not a REG_SZ or does not fit the buffer; whether the
// text is a GUID is left to ParseGuid.
std::optional<GUID> ReadClsid(HKEY key, const char16_t* valueName)
{
    char16_t text[64] = {};
    DWORD type = 0;
    // One unit of the 128 bytes is held back, so at most 126 are written and the zeroed last unit
    // ends the text even if the stored value has no terminator.
    DWORD size = sizeof text - sizeof(char16_t);
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return std::nullopt;
    return platform::com::ParseGuid(text);
}

// The Inbox's rule clients: the values of the rules key named by a class and set to 1.
std::optional<GUID> RegisteredRuleClient()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRulesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<GUID> found;
    for (DWORD i = 0; !found; ++i) {
        char16_t name[256];
        // The name length and the data size are both input and output of RegEnumValueW, so they
        // are set afresh on each pass.
        DWORD nameChars = 256;
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        // The first call that fails ends the search, be it for want of more values or because one
        // does not fit these buffers.
        if (RegEnumValueW(
                key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
            != ERROR_SUCCESS)
            break;
        // A name that is not a GUID leaves found empty and the loop moves on; the first one that
        // parses is used.
        if (type == REG_DWORD && value == 1)
            found = platform::com::ParseGuid(name);
    }
    RegCloseKey(key);
    return found;
}

// The browser's MIME filter for a type: the CLSID value of PROTOCOLS\Filter\<type>.
std::optional<GUID> RegisteredMimeFilter(const std::u16string& type)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (kFiltersKey + type).c_str(), 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return std::nullopt;
    auto clsid = ReadClsid(key, u"CLSID");
    RegCloseKey(key);
    return clsid;
}

// Loads the library given, or else the server the class table names for the class.
bool LoadServer(InprocServer& server, const std::string& library, REFCLSID clsid)
{
    HRESULT hr = library.empty() ? server.LoadClass(clsid) : server.Load(library);
    if (FAILED(hr)) {
        std::fprintf(stderr, "mivrel-comhost: cannot load the server of %s (0x%08X): %s\n",
            platform::win::ToUtf8(platform::com::GuidText(clsid)).c_str(),
            static_cast<unsigned>(hr), server.LoadError().c_str());
        return false;
    }
    return true;
}

// Asks the loaded server for the class factory and has it make the object. The unload line is
// printed from here, so it comes ahead of the caller's create line and is absent when no factory
// was had. The reference put in object is the caller's to release.
template <class Interface>
HRESULT CreateObject(const InprocServer& server, REFCLSID clsid, REFIID iid, Interface** object)
{
    IClassFactory* factory = nullptr;
    HRESULT hr
        = server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // Asked while the factory is still held, to show whether a live factory alone keeps the server
    // from unloading.
    Print("unload-with-factory", server.CanUnloadNow());
    hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(object));
    factory->Release();
    return hr;
}

// Reads all the options before it touches the registry or a library, so a wrong one ends with
// status 2 and no result lines. Once the object is created, a call that fails neither stops the
// run nor changes the status of 0; the outcome is in the printed lines.
int RunSms(const std::vector<std::string>& options)
{
    std::string library;
    // Holds one of three cases: a zero time by default, the time given with --time, or no time at
    // all after --no-time. If several are given, the last one counts.
    std::optional<FILETIME> time = FILETIME { 0, 0 };
    bool unknownMessage = false;
    platform::com::InboxStore store;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // An option with a value matches only if something follows it, so a --time at the very end
        // falls through to Usage.
        if (options[i] == "--time" && i + 1 < options.size()) {
            const unsigned long long ticks = std::stoull(options[++i]);
            // The 64-bit count is split into its halves: 4294967298 gives a low part of 2 and a
            // high part of 1.
            time = FILETIME { static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32) };
        } else if (options[i] == "--no-time") {
            time.reset();
        } else if (options[i] == "--unknown-message") {
            unknownMessage = true;
        } else if (options[i] == "--fail-folder") {
            store.FailFolderOpen(true);
        } else if (options[i] == "--fail-delete") {
            store.FailDelete(true);
        } else if (options[i] == "--library" && i + 1 < options.size()) {
            library = options[++i];
        } else {
            return Usage();
        }
    }
    // The class comes from the registry even with --library, which changes only the file that is
    // opened; that file must still serve the registered class.
    auto clsid = RegisteredRuleClient();
    if (!clsid) {
        std::fputs("mivrel-comhost: no SMS rule client is registered\n", stderr);
        return 1;
    }
    InprocServer server;
    if (!LoadServer(server, library, *clsid))
        return 1;
    IMailRuleClient* client = nullptr;
    HRESULT hr = CreateObject(server, *clsid, IID_IMailRuleClient, &client);
    Print("create", hr);
    if (FAILED(hr))
        return 1;
    MRCACCESS access = MRC_ACCESS_NONE;
    Print("initialize", client->Initialize(&store, &access));
    Print("access", static_cast<long long>(access));

    std::vector<BYTE> message = store.AddMessage(time);
    // Flipping the bits of the last byte keeps the length of the identifier but makes it differ
    // from the one the store gave out.
    if (unknownMessage)
        message.back() ^= 0xFF;
    std::vector<BYTE> folder = store.FolderId();
    ULONG eventType = 0;
    // An Inbox that leaves the answer uninitialised: the client must set it.
    auto handled = static_cast<MRCHANDLED>(0x5A);
    hr = client->ProcessMessage(&store, static_cast<ULONG>(message.size()),
        reinterpret_cast<LPENTRYID>(message.data()), static_cast<ULONG>(folder.size()),
        reinterpret_cast<LPENTRYID>(folder.data()), &eventType, &handled);
    Print("process", hr);
    Print("event", static_cast<long long>(eventType));
    // A client that does not write its answer shows up here as 90, the 0x5A set above.
    Print("handled", static_cast<long long>(handled));
    Print("deleted", static_cast<long long>(store.Deleted().size()));
    // Asked before and again after the release, so the two lines show whether the object was what
    // kept the server loaded.
    Print("unload-with-object", server.CanUnloadNow());
    client->Release();
    // Read once the client is released, so a reference to the store that it did not give back
    // still counts.
    Print("held", static_cast<long long>(store.OutstandingReferences()));
    Print("unload", server.CanUnloadNow());
    return 0;
}

struct DownloadOptions {
    std::u16string type = u"text/vnd.sun.j2me.app-descriptor";
    DWORD flags = PI_FILTER_MODE;
    // Goes to the byte source as it is and, doubled, sets the size of the read buffer.
    ULONG chunk = 1000;
    std::string library;
};

int RunDownload(const std::string& source, const std::string& output, const std::string& url,
    const std::vector<std::string>& options)
{
    DownloadOptions o;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--type" && i + 1 < options.size())
            o.type = platform::win::FromUtf8(options[++i]);
        else if (options[i] == "--no-filter-mode")
            o.flags &= ~PI_FILTER_MODE;
        else if (options[i] == "--chunk" && i + 1 < options.size())
            o.chunk = static_cast<ULONG>(std::stoul(options[++i]));
        else if (options[i] == "--library" && i + 1 < options.size())
            o.library = options[++i];
        else
            return Usage();
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mivrel-comhost: cannot read %s\n", source.c_str());
        return 1;
    }
    // The parentheses around the first iterator keep this line from being parsed as the
    // declaration of a function.
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto clsid = RegisteredMimeFilter(o.type);
    if (!clsid) {
        std::fputs("mivrel-comhost: no MIME filter is registered for the type\n", stderr);
        return 1;
    }
    InprocServer server;
    if (!LoadServer(server, o.library, *clsid))
        return 1;
    // These three objects live on the stack although the filter gets them as COM interfaces, so
    // the filter has to be released before this function returns.
    platform::com::ByteSourceProtocol below(std::move(bytes), o.chunk);
    platform::com::RecordingSink sink;
    platform::com::UrlBindInfo bindInfo(platform::win::FromUtf8(url));
    IInternetProtocol* filter = nullptr;
    HRESULT hr = CreateObject(server, *clsid, IID_IInternetProtocol, &filter);
    Print("create", hr);
    if (FAILED(hr))
        return 1;
    // Carries the sink above and the source below the filter. Its address travels as an integer in
    // the last argument of Start, while the sink is also passed there as an argument of its own.
    PROTOCOLFILTERDATA data { sizeof(PROTOCOLFILTERDATA), &sink, &below, nullptr, 0 };
    hr = filter->Start(
        o.type.c_str(), &sink, &bindInfo, o.flags, reinterpret_cast<HANDLE_PTR>(&data));
    Print("start", hr);
    // If Start fails, the output file is neither created nor truncated, and the run goes straight
    // to the release and the counts.
    if (SUCCEEDED(hr)) {
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        // With a chunk of 1000 the buffer is 2000 bytes, so one read asks for more than a single
        // chunk of the source. A chunk of 0 still gets a buffer of one byte.
        std::vector<char> buffer(o.chunk ? o.chunk * 2 : 1);
        long long total = 0;
        for (;;) {
            ULONG read = 0;
            // The count is zeroed before the call and the bytes are written before hr is looked
            // at, so data that arrives together with the final status is kept. Any status but S_OK
            // ends the loop, S_FALSE as well as a failure, and the last one is printed.
            hr = filter->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
            out.write(buffer.data(), read);
            total += read;
            if (hr != S_OK)
                break;
        }
        Print("read", hr);
        Print("bytes", total);
        // The side of the filter that a source reports to. If the filter does not offer it, up
        // stays null and the calls through it are left out.
        IInternetProtocolSink* up = nullptr;
        Print("sink-interface",
            filter->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&up)));
        if (up) {
            PROTOCOLDATA state { 0, 7, nullptr, 0 };
            Print("switch", up->Switch(&state));
            Print("progress", up->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, o.type.c_str()));
            Print("data",
                up->ReportData(BSCF_LASTDATANOTIFICATION, static_cast<ULONG>(total),
                    static_cast<ULONG>(total)));
            Print("result", up->ReportResult(S_OK, 0, u"done"));
        }
        Print("continue", filter->Continue(nullptr));
        Print("suspend", filter->Suspend());
        Print("resume", filter->Resume());
        Print("seek", filter->Seek(LARGE_INTEGER {}, 0, nullptr));
        Print("lock", filter->LockRequest(0));
        Print("unlock", filter->UnlockRequest());
        Print("terminate", filter->Terminate(0));
        // Terminated twice on purpose, to record how the filter answers when it has already ended.
        Print("terminate-again", filter->Terminate(0));
        if (up) {
            // up holds its own reference, so it can be called after Terminate. It has to be
            // released ahead of the last unload line, or it would keep the filter alive there.
            Print("data-after-terminate", up->ReportData(BSCF_LASTDATANOTIFICATION, 0, 0));
            up->Release();
        }
        // The lists are printed only now so that they include what Terminate and the late
        // ReportData caused.
        for (const std::string& call : sink.Calls())
            std::printf("sink-call=%s\n", call.c_str());
        for (const std::string& call : below.Calls())
            std::printf("protocol-call=%s\n", call.c_str());
    }
    Print("unload-with-object", server.CanUnloadNow());
    filter->Release();
    // Read after the filter is released, so these counts show whether it gave back the references
    // it took.
    Print("sink-refs", static_cast<long long>(sink.Refs()));
    Print("protocol-refs", static_cast<long long>(below.Refs()));
    Print("bindinfo-refs", static_cast<long long>(bindInfo.Refs()));
    Print("unload", server.CanUnloadNow());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-comhost"))
        return 0;
    // Help counts only as the sole argument and goes to stdout with status 0; after a mistake the
    // same text goes to stderr with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Has to come before rest is built, whose range starts at argv + 2 and would run backwards
    // with an argc of 1.
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    int result = 0;
    if (command == "sms") {
        result = RunSms(rest);
    } else if (command == "download" && rest.size() >= 3) {
        // The first three arguments are taken by position, which is why fewer than three end in
        // Usage; only what follows them is read as options.
        result = RunDownload(
            rest[0], rest[1], rest[2], std::vector<std::string>(rest.begin() + 3, rest.end()));
    } else if ((command == "register" || command == "unregister") && rest.size() == 1) {
        InprocServer server;
        HRESULT hr = server.Load(rest[0]);
        if (FAILED(hr)) {
            std::fprintf(stderr, "mivrel-comhost: cannot load %s: %s\n", rest[0].c_str(),
                server.LoadError().c_str());
            return 1;
        }
        // The command also names the printed line, so a successful registration with S_OK reads
        // register=0x00000000.
        hr = command == "register" ? server.RegisterServer() : server.UnregisterServer();
        Print(command.c_str(), hr);
        result = FAILED(hr) ? 1 : 0;
    } else {
        result = Usage();
    }
    std::fflush(stdout);
    return result;
}
