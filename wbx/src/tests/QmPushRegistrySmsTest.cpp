/*
 * Checks that a default-constructed ConnectionUrl has an empty scheme.
 */
#include "wbx/src/QmPushRegistry_Sms.h"

#include <gtest/gtest.h>

TEST(ConnectionUrl, Placeholder)
{
    ConnectionUrl url;
    EXPECT_TRUE(url.m_scheme.empty());
}
