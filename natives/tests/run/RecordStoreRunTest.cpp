// A MIDlet's first record-store open in a real Mivrel_VM on the handset's 2 MiB heap: what the
// open allocates (its classes' records and its objects), for a new store and, in the next run,
// for that store holding 1,500 records, stays under a bound with no collection while it runs,
// and nearly all of it is still live after the open (see FirstOpen.java).
#include "natives/tests/run/DeviceScreen.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct FirstOpen {
    long took = -1; // bytes the open allocated
    long kept = -1; // of them, live after it
    int records = -1;
    bool collected = true; // a collection ran during the open
};

// The MIDlet's line of the kind ("made" or "read") in the trace.
FirstOpen Parse(const std::string& trace, const std::string& kind)
{
    FirstOpen open;
    const size_t at = trace.find("first-open: " + kind + " ");
    if (at == std::string::npos)
        return open;
    std::istringstream words(trace.substr(at, trace.find('\n', at) - at));
    std::string word;
    words >> word >> word >> open.took >> word >> open.kept >> word >> open.records;
    open.collected = (words >> word) && word == "collected";
    return open;
}

class FirstOpenHost : public run_test::HostTest {
protected:
    // Waits for the VM process to end and starts the suite again in a new one.
    void StartAgain()
    {
        ASSERT_EQ(WaitForSingleObject(m_process.hProcess, 60000), WAIT_OBJECT_0);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
        std::u16string line = u"-SuiteName FirstOpen -VendorName \"Mivrel Tests\"";
        ASSERT_TRUE(CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_VM.exe", line.data(), nullptr,
            nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));
    }
};

TEST_F(FirstOpenHost, TheFirstOpenOfARunTakesLittleOfA2MiBHeap)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 2 << 20, 1);
    InstallAndStart("FirstOpen",
        "MIDlet-1: FirstOpen, , com.example.FirstOpen\nMicroEdition-Profile: MIDP-2.0\n"
        "MicroEdition-Configuration: CLDC-1.1\nFirstOpen-Records: 1500\n",
        MIVREL_STORES_CLASSES);
    ASSERT_TRUE(Shows("first-open: made")) << Trace();
    const FirstOpen made = Parse(Trace(), "made");
    StartAgain();
    ASSERT_TRUE(Shows("first-open: read")) << Trace();
    const FirstOpen read = Parse(Trace(), "read");

    // About one and a half times what each took: 92,672 and 114,912 bytes, nearly all of it the
    // records of the seven classes the open loads (86,568 bytes) and the store's index. Before,
    // replaying the log made objects for every entry (516,680 bytes for the 1,500 records, of
    // which 297,588 were garbage), and the young collections they caused hid it.
    constexpr long kMadeBound = 139000;
    constexpr long kReadBound = 172000;
    EXPECT_EQ(made.records, 0);
    EXPECT_FALSE(made.collected) << made.took;
    EXPECT_LE(made.took, kMadeBound);
    EXPECT_EQ(read.records, 1500);
    EXPECT_FALSE(read.collected) << read.took;
    EXPECT_LE(read.took, kReadBound);
    EXPECT_LE(read.took - read.kept, 16 * 1024) << "garbage left by the open";
}

} // namespace
