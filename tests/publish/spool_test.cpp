// The spool on a scratch folder: order across segments, the cursor kept over a reopen and a
// SIGKILL, a torn last line, the bound, and a folder that cannot be used.
#include "publish/publish.h"

#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using publish::Spool;
using publish::SpoolEntry;

std::string Topic(int i) {
    return "gkm72/GK724001/" + std::to_string(1000 + i) + "/record";
}
// Of one length whatever the number, so that a bound can be counted in lines.
std::string Payload(int i) {
    return "{\"n\":" + std::to_string(10000 + i).substr(1) + "}";
}

class SpoolTest : public ::testing::Test {
protected:
    std::string Folder() const { return scratch_.Path("spool").string(); }

    std::unique_ptr<Spool> OpenSpool(long maxBytes = 1L << 20, long segmentBytes = 200) {
        std::string why;
        auto spool = Spool::Open(Folder(), maxBytes, &why, segmentBytes);
        EXPECT_NE(spool, nullptr) << why;
        lastNote_ = why;
        return spool;
    }

    static void AppendRange(Spool &spool, int from, int to) {
        for (int i = from; i < to; ++i) {
            ASSERT_TRUE(spool.Append(Topic(i), Payload(i))) << i << ": " << spool.LastError();
        }
    }

    // Everything Next gives from here, checked to be messages n, n + 1, ... as appended.
    static std::vector<SpoolEntry> ReadAll(Spool &spool) {
        std::vector<SpoolEntry> entries;
        SpoolEntry entry;
        while (spool.Next(&entry)) {
            entries.push_back(entry);
        }
        return entries;
    }

    // The numbers of the messages, from their payloads.
    static std::vector<int> Numbers(const std::vector<SpoolEntry> &entries) {
        std::vector<int> numbers;
        for (const SpoolEntry &e : entries) {
            const int n = std::stoi(e.payload.substr(5));
            EXPECT_EQ(e.topic, Topic(n));
            EXPECT_EQ(e.payload, Payload(n));
            numbers.push_back(n);
        }
        return numbers;
    }

    static std::vector<int> Span(int from, int to) {
        std::vector<int> numbers;
        for (int i = from; i < to; ++i)
            numbers.push_back(i);
        return numbers;
    }

    std::vector<std::string> SegmentFiles() const {
        std::vector<std::string> names;
        for (const auto &f : fs::directory_iterator(Folder())) {
            if (f.path().extension() == ".spool") names.push_back(f.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::ScratchFolder scratch_{"gkm72-spool"};
    std::string lastNote_;
};

TEST_F(SpoolTest, GivesMessagesInOrderAcrossSegmentsWhileAppending) {
    auto spool = OpenSpool();
    AppendRange(*spool, 0, 30);
    EXPECT_GT(SegmentFiles().size(), 3u);  // ~50-byte lines in 200-byte segments
    EXPECT_EQ(spool->PendingEntries(), 30);

    std::vector<SpoolEntry> first;
    SpoolEntry entry;
    for (int i = 0; i < 10 && spool->Next(&entry); ++i)
        first.push_back(entry);
    AppendRange(*spool, 30, 40);  // appending while the backlog is read
    std::vector<SpoolEntry> rest = ReadAll(*spool);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(Numbers(first), Span(0, 40));
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_LT(first[i - 1].end, first[i].end);
    EXPECT_FALSE(spool->Next(&entry));

    AppendRange(*spool, 40, 41);  // the reader at the end goes on with what comes later
    EXPECT_EQ(Numbers(ReadAll(*spool)), Span(40, 41));
}

TEST_F(SpoolTest, AcknowledgedMessagesAreNotGivenAgainAndTheRestAre) {
    std::vector<SpoolEntry> entries;
    {
        auto spool = OpenSpool();
        AppendRange(*spool, 0, 30);
        entries = ReadAll(*spool);
        ASSERT_EQ(entries.size(), 30u);
        spool->Acknowledge(entries[11].end);
        EXPECT_EQ(spool->PendingEntries(), 18);

        // A reconnect: what was read and not acknowledged comes again, in order.
        spool->RewindToAcknowledged();
        EXPECT_EQ(Numbers(ReadAll(*spool)), Span(12, 30));
        // An acknowledgement that arrives late, for an earlier message, moves nothing back.
        spool->Acknowledge(entries[3].end);
        spool->RewindToAcknowledged();
        EXPECT_EQ(Numbers(ReadAll(*spool)), Span(12, 30));
    }
    // Segments wholly behind the cursor are gone; the one holding message 12 is still there.
    const std::vector<std::string> files = SegmentFiles();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(std::stol(files.front()), entries[12].end.segment);

    auto reopened = OpenSpool();
    EXPECT_EQ(reopened->PendingEntries(), 18);
    EXPECT_EQ(Numbers(ReadAll(*reopened)), Span(12, 30));
    reopened->Acknowledge(entries[29].end);
    EXPECT_EQ(reopened->PendingEntries(), 0);
    EXPECT_EQ(reopened->PendingBytes(), 0);
    EXPECT_EQ(SegmentFiles().size(), 1u);  // the one the appends go on in
}

TEST_F(SpoolTest, AKilledWriterLosesNothingItAppended) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Big segments, so that no segment is deleted and the cursor is not written by itself.
        std::string why;
        auto spool = Spool::Open(Folder(), 1L << 20, &why);
        bool ok = spool != nullptr;
        for (int i = 0; ok && i < 20; ++i)
            ok = spool->Append(Topic(i), Payload(i));
        SpoolEntry entry;
        for (int i = 0; ok && i < 5; ++i)
            ok = spool->Next(&entry);
        if (ok) spool->Acknowledge(entry.end);
        spool->SaveCursor();  // messages 0..4 acknowledged on disk
        for (int i = 0; ok && i < 5; ++i)
            ok = spool->Next(&entry);
        if (ok) spool->Acknowledge(entry.end);  // 5..9: in memory only
        if (!ok) _exit(1);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto spool = OpenSpool();
    EXPECT_EQ(lastNote_, "");  // every append was whole
    // At least once: what the cursor file did not yet say comes again, nothing is missing.
    EXPECT_EQ(Numbers(ReadAll(*spool)), Span(5, 20));
}

TEST_F(SpoolTest, ATornLastLineIsCutOffAndTheNextAppendIsWhole) {
    {
        auto spool = OpenSpool(1L << 20, 1L << 20);
        AppendRange(*spool, 0, 3);
    }
    const fs::path segment = fs::path(Folder()) / SegmentFiles().back();
    const std::string whole = testsupport::ReadBytes(segment);
    {
        std::ofstream out(segment, std::ios::app | std::ios::binary);
        out << Topic(3) << "\t{\"n\":";  // the process died part-way through this line
    }
    auto spool = OpenSpool(1L << 20, 1L << 20);
    EXPECT_NE(lastNote_.find("torn"), std::string::npos) << lastNote_;
    EXPECT_EQ(testsupport::ReadBytes(segment), whole);
    AppendRange(*spool, 3, 4);
    EXPECT_EQ(Numbers(ReadAll(*spool)), Span(0, 4));
    EXPECT_EQ(testsupport::SplitLines(testsupport::ReadBytes(segment)).size(), 4u);
}

TEST_F(SpoolTest, RefusesAtItsBoundAndTakesMoreOnceAcknowledgementsFreeRoom) {
    const long lineBytes = static_cast<long>(Topic(0).size() + Payload(0).size() + 2);
    const long bound = 8 * lineBytes;  // segments of a quarter: two lines each
    auto spool = OpenSpool(bound);
    AppendRange(*spool, 0, 8);
    EXPECT_FALSE(spool->Full());
    EXPECT_FALSE(spool->Append(Topic(8), Payload(8)));
    EXPECT_TRUE(spool->Full());
    EXPECT_NE(spool->LastError().find("full"), std::string::npos) << spool->LastError();
    EXPECT_EQ(spool->PendingEntries(), 8);
    EXPECT_EQ(spool->PendingBytes(), bound);

    std::vector<SpoolEntry> entries = ReadAll(*spool);
    ASSERT_EQ(entries.size(), 8u);
    spool->Acknowledge(entries[0].end);  // half a segment: no room yet
    EXPECT_FALSE(spool->Append(Topic(8), Payload(8)));
    spool->Acknowledge(entries[1].end);  // the first segment goes
    EXPECT_FALSE(spool->Full());
    AppendRange(*spool, 8, 10);
    EXPECT_FALSE(spool->Append(Topic(10), Payload(10)));

    // Everything acknowledged: the last segment, too, makes room once appends move on.
    spool->Acknowledge(ReadAll(*spool).back().end);
    AppendRange(*spool, 10, 18);
    EXPECT_EQ(Numbers(ReadAll(*spool)), Span(10, 18));
}

TEST_F(SpoolTest, RefusesMessagesThatWouldBreakItsLines) {
    auto spool = OpenSpool();
    const std::pair<std::string, std::string> bad[] = {
        {"", "{}"}, {"a\tb", "{}"}, {"a\nb", "{}"}, {"a", "{\"x\":\"\t\"}"}, {"a", "{\n}"}};
    for (const auto &[topic, payload] : bad) {
        EXPECT_FALSE(spool->Append(topic, payload)) << topic << " " << payload;
    }
    EXPECT_EQ(spool->PendingEntries(), 0);
    EXPECT_FALSE(spool->Full());
    AppendRange(*spool, 0, 1);
    EXPECT_EQ(Numbers(ReadAll(*spool)), Span(0, 1));
}

// A cursor that is no file (a FIFO, a link to a device) says nothing: the spool opens without
// waiting for a writer or reading without end, gives again what its segments hold (at least
// once), and the cursor it writes next takes the place of what stood there.
TEST_F(SpoolTest, ACursorThatIsNoFileIsIgnoredAndReplaced) {
    {
        auto spool = OpenSpool();
        AppendRange(*spool, 0, 30);
        const std::vector<SpoolEntry> entries = ReadAll(*spool);
        spool->Acknowledge(entries[11].end);
    }
    const fs::path cursor = fs::path(Folder()) / "cursor";
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cursor.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", cursor); }},
    };
    for (const auto &[what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove(cursor);
        make();
        auto reopened = OpenSpool();
        ASSERT_NE(reopened, nullptr);
        EXPECT_NE(lastNote_.find(cursor.string() + " is ignored: not a regular file"),
                  std::string::npos)
            << lastNote_;
        const std::vector<SpoolEntry> entries = ReadAll(*reopened);
        const std::vector<int> numbers = Numbers(entries);
        ASSERT_FALSE(numbers.empty());
        EXPECT_LE(numbers.front(), 12);
        EXPECT_EQ(numbers.back(), 29);
        reopened->Acknowledge(entries.front().end);
        EXPECT_TRUE(reopened->SaveCursor());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cursor)));
    }
}

TEST_F(SpoolTest, AFolderThatCannotBeMadeIsRefusedWithTheReason) {
    testsupport::WriteBytes(scratch_.Path("in-the-way"), "a file, not a folder\n");
    std::string why;
    EXPECT_EQ(Spool::Open(scratch_.Path("in-the-way/spool").string(), 1L << 20, &why), nullptr);
    EXPECT_NE(why.find("in-the-way"), std::string::npos) << why;
}

}  // namespace
