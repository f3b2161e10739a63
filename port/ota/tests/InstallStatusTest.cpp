// The status reports and their retry file "notify_record", against the loopback server and a
// closed port, with the file read back byte for byte.
#include "port/ota/InstallStatus.h"

#include "port/ota/tests/OtaPeer.h"

#include <gtest/gtest.h>

using namespace ota_test;

namespace {

// Checks the status table, the queue of reports kept on disk, their delivery, and the field
// splitter. Each fixture test has its own OtaRoot, while the recorder is one shared instance, so
// the tests count on its records following the current root's file and not an earlier test.
// Reports enter through AddNotify, SendInstallNotify or DeleteNotifyCallback, and the file is then
// compared as raw bytes. A live Peer collects the requests it receives; a destroyed one supplies a
// URL that cannot be reached.
class InstallStatusTest : public ::testing::Test {
protected:
    OtaRoot root;
    std::string File() const { return ReadFile(root.NotifyFile()); }
    // A port nothing listens on: the peer's, once it has gone.
    std::string ClosedUrl()
    {
        const std::string dir = root.Dir() + "/gone";
        std::filesystem::create_directories(dir);
        // The returned URL is built before the peer is destroyed, so it keeps the port that closes
        // on return.
        Peer gone(dir);
        return gone.NarrowUrl("/closed");
    }
};

TEST(InstallStatusTable, CodesGiveTheirReportTextsAndUnknownCodesNone)
{
    EXPECT_EQ(14u, InstallStatusTable().size());
    EXPECT_EQ("256 Internal Error", GetInstallStatusText(256));
    EXPECT_EQ("900 Success", GetInstallStatusText(900));
    EXPECT_EQ("904 JAR size mismatch", GetInstallStatusText(904));
    EXPECT_EQ("912 Deletion Notification", GetInstallStatusText(912));
    // 913 and, below, 899 lie just outside the run of codes tested from 900 to 912.
    EXPECT_EQ("", GetInstallStatusText(913));
    EXPECT_EQ("", GetInstallStatusText(0));
    EXPECT_FALSE(GetInstallStatusLabel(899).has_value());
    EXPECT_EQ(u"904 JAR size mismatch", GetInstallStatusLabel(904).value_or(u"-"));
    // String ids must follow the table's order without gaps: 14 rows take 1601 to 1614.
    UINT id = 1601;
    for (const InstallStatusRow& row : InstallStatusTable())
        EXPECT_EQ(id++, row.stringId) << row.code;
}

TEST_F(InstallStatusTest, TheFileHoldsOneTabSeparatedCrlfLinePerReport)
{
    NotifyRecorder& recorder = NotifyRecorder::Instance();
    ASSERT_TRUE(recorder.AddNotify("http://ota.example/n?id=1", "900 Success"));
    ASSERT_TRUE(recorder.AddNotify("http://ota.example/d", "912 Deletion Notification"));
    // The third field is the failure count, 0 here because AddNotify queues a report without
    // trying to send it.
    EXPECT_EQ("http://ota.example/n?id=1\t900 Success\t0\r\n"
              "http://ota.example/d\t912 Deletion Notification\t0\r\n",
        File());
    EXPECT_FALSE(std::filesystem::exists(root.NotifyFile() + ".tmp"));
}

TEST_F(InstallStatusTest, AUrlOrTextWithAControlCharacterIsRefusedBeforeTheFile)
{
    NotifyRecorder& recorder = NotifyRecorder::Instance();
    ASSERT_TRUE(recorder.AddNotify("http://ota.example/a", "900 Success"));
    const std::string before = File();
    for (const char* url : { "http://a/\tevil\t0\r\nhttp://b/", "http://a/\r", "http://a/\n" })
        EXPECT_FALSE(recorder.AddNotify(url, "900 Success"));
    EXPECT_FALSE(recorder.AddNotify("http://a/", "900\tSuccess"));
    EXPECT_EQ(0, SendInstallNotify(1000, 900, "http://a/\r\nhttp://evil/"));
    EXPECT_EQ(before, File());
    EXPECT_EQ(1u, recorder.Records().size());
}

TEST_F(InstallStatusTest, AnEmptyUrlOrAnUnknownStatusSendsNothing)
{
    EXPECT_EQ(0, SendInstallNotify(1000, 900, ""));
    // 777 has no row in the table, so there is no text to report. The result is 0, unlike the 1
    // that a known status gives even when its server is unreachable.
    EXPECT_EQ(0, SendInstallNotify(1000, 777, "http://127.0.0.1:1/x"));
    EXPECT_TRUE(NotifyRecorder::Instance().Records().empty());
    EXPECT_EQ("", File());
}

TEST_F(InstallStatusTest, FailedReportsStayWithTheirCountsAndGoOnceTheServerAnswers)
{
    const std::string closed = ClosedUrl();
    EXPECT_EQ(1, SendInstallNotify(5000, 903, closed));
    EXPECT_EQ(closed + "\t903 Loss of Service\t1\r\n", File());
    // Sending a new report also retries the queued ones: 903 goes from 1 to 2 while 904 starts at
    // 1. The two share a URL but keep separate lines.
    EXPECT_EQ(1, SendInstallNotify(5000, 904, closed));
    EXPECT_EQ(closed + "\t903 Loss of Service\t2\r\n" + closed + "\t904 JAR size mismatch\t1\r\n",
        File());

    // A deletion report is only written; the next install report sends it with its own.
    Peer peer(root.Dir());
    int context = 0;
    DeleteNotifyCallback(peer.NarrowUrl("/delete?s=9").c_str(), &context);
    // With a null context the callback records nothing, so /ignored appears in none of the
    // requests below.
    DeleteNotifyCallback(peer.NarrowUrl("/ignored").c_str(), nullptr);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_NE(std::string::npos, File().find("/delete?s=9\t912 Deletion Notification\t0\r\n"));
    // The queue goes out oldest first, and the two failures at its head do not stop the later
    // reports from being delivered.
    EXPECT_EQ(1, SendInstallNotify(5000, 900, peer.NarrowUrl("/install?s=9")));
    const auto requests = peer.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/delete?s=9", requests[0].path);
    EXPECT_EQ("912 Deletion Notification", requests[0].body);
    EXPECT_EQ("/install?s=9", requests[1].path);
    EXPECT_EQ("900 Success", requests[1].body);
    // The closed port's two reports stay, counted once more.
    EXPECT_EQ(closed + "\t903 Loss of Service\t3\r\n" + closed + "\t904 JAR size mismatch\t2\r\n",
        File());
}

TEST_F(InstallStatusTest, LoadReadsAHandWrittenFile)
{
    // Lines may end in CR, LF or CRLF, and the last needs no ending. A blank line still gives an
    // empty record, missing fields become empty or 0, "12x" is read as 12, and a negative count
    // becomes 0.
    std::ofstream(root.NotifyFile(), std::ios::binary)
        << "http://a/1\t900 Success\t3\rhttp://a/2\t903 Loss of Service\t12x\n"
           "http://a/3\r\n\r\nhttp://a/4\t901 Insufficient Memory\t-2";
    const auto records = NotifyRecorder::Instance().Records();
    const struct {
        const char* url;
        const char* text;
        int32_t count;
    } expected[] = {
        { "http://a/1", "900 Success", 3 },
        { "http://a/2", "903 Loss of Service", 12 },
        { "http://a/3", "", 0 },
        { "", "", 0 },
        { "http://a/4", "901 Insufficient Memory", 0 },
    };
    // Must stop the test on a mismatch, since the loop indexes `expected` by the number of
    // records.
    ASSERT_EQ(std::size(expected), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(expected[i].url, records[i].url) << i;
        EXPECT_EQ(expected[i].text, records[i].text) << i;
        EXPECT_EQ(expected[i].count, records[i].failedCount) << i;
    }
}

TEST_F(InstallStatusTest, ASaveCutShortByACrashLeavesTheQueue)
{
    // The new file was written whole, the old one deleted, and then the power went.
    std::filesystem::remove(root.NotifyFile());
    // With the main file missing, loading must fall back to the .tmp file, or the queued report
    // would be lost.
    std::ofstream(root.NotifyFile() + ".tmp", std::ios::binary) << "http://a/1\t900 Success\t1\r\n";
    const auto records = NotifyRecorder::Instance().Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("http://a/1", records[0].url);
    EXPECT_EQ(1, records[0].failedCount);
}

TEST(SplitFields, PiecesGoToTheOutputsInTurnTheLastTakesTheRest)
{
    std::string a, b, c;
    // The null pointer ends the list of outputs, and the result is how many were filled. The last
    // one keeps any further separators.
    EXPECT_EQ(3, SplitFields("x\ty\tz\tw", '\t', &a, &b, &c, nullptr));
    EXPECT_EQ("x", a);
    EXPECT_EQ("y", b);
    EXPECT_EQ("z\tw", c);
    a = b = c = "old";
    EXPECT_EQ(1, SplitFields("only", '\t', &a, &b, &c, nullptr));
    EXPECT_EQ("only", a);
    // Outputs without a piece are left as they were, so a caller that reuses its strings must
    // clear them first.
    EXPECT_EQ("old", b);
}

} // namespace
