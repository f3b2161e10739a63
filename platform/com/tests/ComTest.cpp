/*
 * Checks how CoInitializeEx and CoUninitialize count entries on a thread, and which calls are
 * refused.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Com, EntriesCountPerThreadAndTheFirstDecidesTheModel)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    // S_OK and S_FALSE both count; the refused model and the bad argument do not, so four calls
    // leave two entries.
    EXPECT_EQ(platform::com::ApartmentEntries(), 2);
    std::thread([] {
        EXPECT_EQ(platform::com::ApartmentEntries(), 0);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize(); // one too many changes nothing
    EXPECT_EQ(platform::com::ApartmentEntries(), 0);
    // With the count back at zero, the thread may choose the other model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}
