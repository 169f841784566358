// The download queue's writer thread: files of both channels, interleaved, come back in the
// order of their ends with the digest of the bytes received; a failed write comes back as a
// failure (a conversion marked as such); abandoned and aborted transfers give no completion
// and leave their descriptors closed; more data than the queue's bound goes through. The
// temporaries it creates itself take the first free name without touching what is there, and
// only a whole file's stays behind, with the final mode it was given, which its completion
// names. The queue's writers, files in turn on two threads, hand back the completions of
// both in the order of the ends, each file written by the writer its plan went to.

#include "vroops/VROSyncWriter.h"
#include "common/TestDescriptors.h"
#include "common/TestTempDir.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vfh/VFHStreamBase.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROSyncFileStream.h"
#include "vroops/VROSyncWriters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

std::unique_ptr<VFH::CWriteStream> Target(const std::string& path, unsigned short flags,
                                          VFH::TEncoding from, VFH::TEncoding to)
{
    const int fd = VRO::CSyncFileStream::OpenTemporary(path, true);
    EXPECT_GE(fd, 0);
    auto stream = std::make_unique<VRO::CSyncFileStream>();
    EXPECT_TRUE(stream->Open(fd, flags));
    stream->SetEncoding(from, to);
    return stream;
}

std::unique_ptr<VFH::CWriteStream> Binary(const std::string& path)
{
    return Target(path, 0, VFH::ENC_BINARY, VFH::ENC_BINARY);
}

VCM::TSHA1Digest Sha1(const std::string& bytes)
{
    VCM::CSHA1Digest digest;
    digest.Init();
    digest.Update(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return digest.GetDigest();
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class TWriter>
void Send(TWriter& writer, int channel, const std::string& bytes, size_t piece)
{
    for (size_t at = 0; at < bytes.size(); at += piece)
        writer.Data(channel, reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                    std::min(piece, bytes.size() - at));
}

// No descriptor of the process is open on path (descriptor numbers are reused at once).
bool Closed(const std::string& path)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool open = false;
    while (const dirent* entry = ::readdir(fds))
    {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            open = true;
    }
    ::closedir(fds);
    return !open;
}

// A stream set up for a temporary the writer creates.
std::unique_ptr<VRO::CSyncFileStream> Prepared(unsigned short flags, VFH::TEncoding from,
                                               VFH::TEncoding to)
{
    auto stream = std::make_unique<VRO::CSyncFileStream>();
    EXPECT_TRUE(stream->Prepare(flags));
    stream->SetEncoding(from, to);
    return stream;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

off_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Ends the process when the steps of its lifetime take longer than a minute: a thread left
// asleep with work queued hangs them, and no later check would run.
class CWatchdog
{
public:
    explicit CWatchdog(std::string what) : m_what(std::move(what))
    {
        m_thread = std::thread(
            [this]
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_oDone.wait_for(lock, std::chrono::minutes(1), [&] { return m_bDone; }))
                {
                    std::fprintf(stderr, "hung: %s\n", m_what.c_str());
                    std::abort();
                }
            });
    }
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_oDone.notify_all();
        m_thread.join();
    }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_oDone;
    bool m_bDone = false;
    std::thread m_thread;
};

// Polls until ready() holds; false when it did not within the watchdog's minute.
template <class F>
bool Eventually(F&& ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(CSyncWriterTest, InterleavedFilesComeBackInTheOrderOfTheirEnds)
{
    CTempDir dir;
    // More than the queue's bound in all, so that its back-pressure is met on the way.
    std::string big(VRO::kSyncWriterLimit + 12345, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    const std::string small = "second channel\n";
    VRO::CSyncWriter writer;
    writer.Begin(0, 10, Binary(dir.Sub("a")));
    writer.Begin(1, 11, Binary(dir.Sub("b")));
    Send(writer, 0, big.substr(0, 100000), 65536);
    Send(writer, 1, small, 4);
    writer.End(1, VCM::CTimestamp());
    Send(writer, 0, big.substr(100000), 65536);
    writer.End(0, VCM::CTimestamp(1262304000L, 0));
    writer.Begin(1, 12, Binary(dir.Sub("c")));
    writer.End(1, VCM::CTimestamp());

    const struct
    {
        unsigned int request;
        std::string bytes;
        const char* name;
    } expected[] = {{11, small, "b"}, {10, big, "a"}, {12, "", "c"}};
    for (const auto& e : expected)
    {
        VRO::CSyncWriter::TDone done;
        ASSERT_TRUE(writer.Take(done, true)) << e.name;
        EXPECT_EQ(done.nRequestID, e.request);
        EXPECT_FALSE(done.error) << e.name;
        EXPECT_TRUE(done.digest == Sha1(e.bytes)) << e.name;
        EXPECT_EQ(Read(dir.Sub(e.name)), e.bytes) << e.name;
    }
    VRO::CSyncWriter::TDone none;
    EXPECT_FALSE(writer.Take(none, true));
    EXPECT_EQ(writer.Outstanding(), 0u);

    // Looked for without waiting, as the queue looks after every message: each completion is
    // found once it has come, in order, and only once.
    writer.Begin(0, 13, Binary(dir.Sub("d")));
    Send(writer, 0, small, 3);
    writer.End(0, VCM::CTimestamp());
    writer.Begin(1, 14, Binary(dir.Sub("e")));
    writer.End(1, VCM::CTimestamp());
    EXPECT_EQ(writer.Outstanding(), 2u);
    // Fewer ends than an idle thread is woken for: the queue hands them over.
    writer.Flush();
    for (const unsigned int request : {13u, 14u})
    {
        VRO::CSyncWriter::TDone done;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool taken = false;
        while (!(taken = writer.Take(done, false)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(taken) << request;
        EXPECT_EQ(done.nRequestID, request);
        EXPECT_FALSE(done.error);
    }
    EXPECT_FALSE(writer.Take(none, false));
    EXPECT_EQ(writer.Outstanding(), 0u);
    EXPECT_EQ(Read(dir.Sub("d")), small);
}

// Blocks that go over inside the storage of their messages, one reused message as the
// connection's dispatch reuses it, land in order among copied ones, more of them than the
// queue's bound; a message whose storage is shared, or a block not inside the message, is
// copied and leaves the message as it was.
TEST(CSyncWriterTest, BlocksHandedOverInTheirMessagesKeepTheirOrder)
{
    CTempDir dir;
    VRO::CSyncWriter writer;
    writer.Begin(0, 30, Binary(dir.Sub("a")));
    std::string expected;
    VCM::CBuffer msg;
    VCM::CBinaryData block;
    const size_t piece = 16384;
    for (size_t i = 0; expected.size() <= VRO::kSyncWriterLimit + piece; ++i)
    {
        // As a data message is received: header, block length, bytes.
        char* frame = msg.GetWritePtr(10 + piece);
        std::memset(frame, 0, 8);
        frame[8] = static_cast<char>(piece >> 8);
        frame[9] = static_cast<char>(piece & 0xFF);
        for (size_t k = 0; k < piece; ++k)
            frame[10 + k] = static_cast<char>((i * 131 + k * 7) >> 3);
        msg.Rewind();
        msg.GetAsRef(block);
        const std::string bytes(reinterpret_cast<const char*>(block.GetData()), piece);
        expected += bytes;
        switch (i % 4)
        {
        case 0:
        case 1:
            writer.DataInMessage(0, msg, block.GetData(), piece);
            EXPECT_EQ(msg.GetLength(), 8u) << i; // its storage went with the block
            break;
        case 2:
        {
            const VCM::CBuffer held(msg);
            writer.DataInMessage(0, msg, block.GetData(), piece);
            EXPECT_EQ(msg.GetBuffer(), held.GetBuffer()) << i;
            EXPECT_EQ(std::string(held.GetBuffer() + 10, piece), bytes) << i;
            break;
        }
        default:
        {
            const std::string outside = bytes;
            writer.DataInMessage(0, msg, reinterpret_cast<const unsigned char*>(outside.data()),
                                 piece);
            EXPECT_EQ(std::string(msg.GetBuffer() + 10, piece), bytes) << i;
            break;
        }
        }
    }
    writer.End(0, VCM::CTimestamp());
    VRO::CSyncWriter::TDone done;
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_FALSE(done.error);
    EXPECT_TRUE(done.digest == Sha1(expected));
    EXPECT_TRUE(Read(dir.Sub("a")) == expected);
}

TEST(CSyncWriterTest, FailuresComeBackAndAbandonedTransfersCloseTheirFiles)
{
    CTempDir dir;
    VRO::CSyncWriter writer;

    // A descriptor that cannot be written, and text that is not the encoding it claims.
    const int readOnly = ::open(dir.Sub("ro").c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(readOnly, 0);
    auto stream = std::make_unique<VRO::CSyncFileStream>();
    ASSERT_TRUE(stream->Open(readOnly, 0));
    stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    writer.Begin(0, 1, std::move(stream));
    Send(writer, 0, "data", 4);
    writer.End(0, VCM::CTimestamp());
    writer.Begin(1, 2, Target(dir.Sub("text"), VFH::STREAM_TEXT, VFH::ENC_UTF8, VFH::ENC_UTF16));
    Send(writer, 1, std::string("ab\xFF\xFE\x80 not UTF-8\n", 16), 3);
    writer.End(1, VCM::CTimestamp());

    VRO::CSyncWriter::TDone done;
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_EQ(done.nRequestID, 1u);
    ASSERT_TRUE(done.error);
    EXPECT_FALSE(done.bConversion);
    EXPECT_THROW(std::rethrow_exception(done.error), VFH::EWriteException);
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_EQ(done.nRequestID, 2u);
    ASSERT_TRUE(done.error);
    EXPECT_TRUE(done.bConversion);
    EXPECT_TRUE(Closed(dir.Sub("ro")));
    EXPECT_TRUE(Closed(dir.Sub("text")));

    // Dropped: no completion, the file closed. Aborted with an end handed over: neither.
    writer.Begin(0, 3, Binary(dir.Sub("dropped")));
    Send(writer, 0, "part", 4);
    writer.Drop(0);
    writer.Begin(1, 4, Binary(dir.Sub("aborted")));
    Send(writer, 1, "part", 4);
    writer.Begin(0, 5, Binary(dir.Sub("ended")));
    writer.End(0, VCM::CTimestamp());
    writer.Abort();
    EXPECT_EQ(writer.Outstanding(), 0u);
    EXPECT_FALSE(writer.Take(done, true));
    EXPECT_TRUE(Closed(dir.Sub("dropped")));
    EXPECT_TRUE(Closed(dir.Sub("aborted")));
    EXPECT_TRUE(Closed(dir.Sub("ended")));

    // Still usable after the abort.
    writer.Begin(1, 6, Binary(dir.Sub("after")));
    Send(writer, 1, "whole", 2);
    writer.End(1, VCM::CTimestamp());
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_EQ(done.nRequestID, 6u);
    EXPECT_FALSE(done.error);
    EXPECT_EQ(Read(dir.Sub("after")), "whole");
}

TEST(CSyncWriterTest, CreatedTemporariesAreExclusiveAndOnlyAWholeFileKeepsIts)
{
    CTempDir dir;
    VRO::CSyncWriter writer;
    // Names already taken: a file of someone else's and a dangling link.
    {
        std::ofstream(dir.Sub("a~a0")) << "mine";
    }
    ASSERT_EQ(0, ::symlink(dir.Sub("outside").c_str(), dir.Sub("a~a1").c_str()));
    writer.Plan(1, dir.Sub("a~a"));
    writer.Create(0, 1, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writer, 0, "whole content", 5);
    writer.End(0, VCM::CTimestamp());
    VRO::CSyncWriter::TDone done;
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_FALSE(done.error);
    EXPECT_EQ(done.temporary, dir.Sub("a~a2"));
    EXPECT_TRUE(done.digest == Sha1("whole content"));
    EXPECT_EQ(Read(dir.Sub("a~a2")), "whole content");
    EXPECT_EQ(Read(dir.Sub("a~a0")), "mine");
    EXPECT_FALSE(Exists(dir.Sub("outside")));
    struct stat st;
    ASSERT_EQ(0, ::lstat(dir.Sub("a~a1").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    ASSERT_EQ(0, ::lstat(dir.Sub("a~a2").c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(done.nMode, 0u); // no final mode was asked for
    // A final mode given through the descriptor comes back with the file that has it.
    writer.Plan(10, dir.Sub("m~m"));
    auto moded = Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY);
    moded->SetFinalMode(0750);
    writer.Create(1, 10, std::move(moded));
    Send(writer, 1, "script", 4);
    writer.End(1, VCM::CTimestamp());
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_FALSE(done.error);
    EXPECT_EQ(done.temporary, dir.Sub("m~m0"));
    EXPECT_EQ(done.nMode, 0750u);
    ASSERT_EQ(0, ::lstat(dir.Sub("m~m0").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    // A file that fails, one dropped, one aborted half-way and one whole but never taken:
    // none leaves its temporary.
    writer.Plan(2, dir.Sub("t~t"));
    writer.Create(1, 2, Prepared(VFH::STREAM_TEXT, VFH::ENC_UTF8, VFH::ENC_UTF16));
    Send(writer, 1, std::string("ab\xFF\xFE\x80 not UTF-8\n", 16), 3);
    writer.End(1, VCM::CTimestamp());
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_EQ(done.nRequestID, 2u);
    EXPECT_TRUE(done.error && done.bConversion && !done.bCreateFailed);
    EXPECT_TRUE(done.temporary.empty());
    EXPECT_FALSE(Exists(dir.Sub("t~t0")));
    const size_t open = OpenDescriptorCount();
    writer.Plan(3, dir.Sub("d~d"));
    writer.Create(0, 3, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writer, 0, "part", 4);
    writer.Drop(0);
    writer.Plan(4, dir.Sub("e~e"));
    writer.Create(1, 4, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    writer.End(1, VCM::CTimestamp());
    writer.Plan(5, dir.Sub("h~h"));
    writer.Create(0, 5, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writer, 0, "half", 4);
    // Planned and forgotten, or planned and left to the abort.
    writer.Plan(7, dir.Sub("f~f"));
    writer.Plan(8, dir.Sub("g~g"));
    writer.Forget(7);
    writer.Flush();
    while (!Exists(dir.Sub("e~e0")))
        ::usleep(1000);
    writer.Abort();
    for (const char* name : {"d~d0", "e~e0", "h~h0", "f~f0", "g~g0"})
        EXPECT_FALSE(Exists(dir.Sub(name))) << name;
    EXPECT_EQ(OpenDescriptorCount(), open);

    // No name can be created: the failure says which name and why.
    writer.Plan(6, dir.Sub("gone/x~x"));
    writer.Create(1, 6, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writer, 1, "lost", 4);
    writer.End(1, VCM::CTimestamp());
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_EQ(done.nRequestID, 6u);
    EXPECT_TRUE(done.error && done.bCreateFailed);
    EXPECT_EQ(done.tried, dir.Sub("gone/x~x0"));
    EXPECT_EQ(done.nErrno, ENOENT);
    EXPECT_TRUE(done.temporary.empty());
    // A transfer whose temporary was never planned fails.
    writer.Create(0, 9, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    writer.End(0, VCM::CTimestamp());
    ASSERT_TRUE(writer.Take(done, true));
    EXPECT_TRUE(done.error && !done.bCreateFailed && done.temporary.empty());
}

// An idle thread is woken for a batch of jobs, not for each; yet every call that waits for
// it, or needs what it closes, wakes it, and a batch wakes it by its ends, its bytes or its
// age: a wake lost hangs the case (the watchdog ends it) or leaves its completion unfound.
TEST(CSyncWriterTest, AnIdleThreadIsWokenForEveryWaitAndEveryBatch)
{
    CTempDir dir;
    const std::string block(16384, 'b');
    const auto take = [](VRO::CSyncWriter& writer, unsigned int request)
    {
        VRO::CSyncWriter::TDone done;
        const bool taken = Eventually([&] { return writer.Take(done, false); });
        EXPECT_TRUE(taken) << request;
        EXPECT_EQ(done.nRequestID, request);
        EXPECT_FALSE(done.error) << request;
    };
    const struct
    {
        const char* name;
        void (*run)(VRO::CSyncWriter&, CTempDir&, const std::string&,
                    const std::function<void(VRO::CSyncWriter&, unsigned int)>&);
    } cases[] = {
        {"a take that waits",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto&)
         {
             writer.Begin(0, 1, Binary(d.Sub("w")));
             Send(writer, 0, bytes.substr(0, 100), 100);
             writer.End(0, VCM::CTimestamp());
             VRO::CSyncWriter::TDone done;
             ASSERT_TRUE(writer.Take(done, true));
             EXPECT_EQ(Read(d.Sub("w")), bytes.substr(0, 100));
             EXPECT_FALSE(writer.Take(done, true));
         }},
        {"a block that needs room",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string&, const auto&)
         {
             const std::string large(VRO::kSyncWriterLimit, 'r');
             writer.Begin(0, 1, Binary(d.Sub("r")));
             writer.Data(0, reinterpret_cast<const unsigned char*>("x"), 1);
             writer.Data(0, reinterpret_cast<const unsigned char*>(large.data()), large.size());
             writer.End(0, VCM::CTimestamp());
             VRO::CSyncWriter::TDone done;
             ASSERT_TRUE(writer.Take(done, true));
             EXPECT_TRUE(done.digest == Sha1("x" + large));
         }},
        {"a drop",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto&)
         {
             writer.Begin(1, 1, Binary(d.Sub("d")));
             Send(writer, 1, bytes, 4096);
             writer.Drop(1);
             EXPECT_TRUE(Eventually([&] { return Closed(d.Sub("d")); }));
         }},
        {"a flush",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto& got)
         {
             writer.Begin(0, 1, Binary(d.Sub("f")));
             Send(writer, 0, bytes, 4096);
             writer.End(0, VCM::CTimestamp());
             writer.Flush();
             got(writer, 1);
         }},
        {"a batch of ends",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string&, const auto& got)
         {
             // Fewer than a batch may stay queued, counted from when the thread went idle
             // (the first ones may be done before it does): all but those come back.
             const unsigned int n = 2 * VRO::kSyncWriterWakeEnds;
             for (unsigned int i = 1; i <= n; ++i)
             {
                 writer.Begin(0, i, Binary(d.Sub("e" + std::to_string(i))));
                 writer.End(0, VCM::CTimestamp());
             }
             for (unsigned int i = 1; i <= n - (VRO::kSyncWriterWakeEnds - 1); ++i)
                 got(writer, i);
         }},
        {"a batch of bytes",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto&)
         {
             // Written before its end comes.
             writer.Begin(0, 1, Binary(d.Sub("b")));
             off_t sent = 0;
             for (; sent < static_cast<off_t>(VRO::kSyncWriterWakeBytes);
                  sent += static_cast<off_t>(bytes.size()))
                 Send(writer, 0, bytes, bytes.size());
             EXPECT_TRUE(Eventually([&] { return SizeOf(d.Sub("b")) > 0; }));
             writer.Drop(0);
         }},
        {"a job after the first waited",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string&, const auto& got)
         {
             // Whether the thread went idle before the first end or after it, a later job
             // finds a waiting one old enough to wake it for.
             writer.Begin(0, 1, Binary(d.Sub("a")));
             writer.End(0, VCM::CTimestamp());
             std::this_thread::sleep_for(VRO::kSyncWriterWakeDelay * 2);
             writer.Begin(0, 2, Binary(d.Sub("b")));
             std::this_thread::sleep_for(VRO::kSyncWriterWakeDelay * 2);
             writer.End(0, VCM::CTimestamp());
             std::this_thread::sleep_for(VRO::kSyncWriterWakeDelay * 2);
             writer.Begin(1, 3, Binary(d.Sub("c")));
             got(writer, 1);
             got(writer, 2);
         }},
        {"plans piling up",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string&, const auto&)
         {
             // The creator starts on the first plan and makes it; then it is idle. A later
             // plan may still find it busy, and it may go idle again while plans come, so of
             // any number of plans all but kSyncPlanWake - 1 at most are made unasked.
             const size_t open = OpenDescriptorCount();
             writer.Plan(1, d.Sub("n1~"));
             ASSERT_TRUE(Eventually([&] { return OpenDescriptorCount() == open + 1; }));
             std::this_thread::sleep_for(VRO::kSyncWriterWakeDelay * 2);
             const size_t more = 2 * VRO::kSyncPlanWake;
             for (unsigned int i = 2; i <= 1 + more; ++i)
                 writer.Plan(i, d.Sub("n" + std::to_string(i) + "~"));
             EXPECT_TRUE(Eventually(
                 [&]
                 { return OpenDescriptorCount() >= open + 1 + more - (VRO::kSyncPlanWake - 1); }));
         }},
        {"plans before a batch",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string&, const auto& got)
         {
             // Made ahead of their transfers once the thread works, not by their Create.
             const size_t open = OpenDescriptorCount();
             for (unsigned int i = 101; i <= 103; ++i)
                 writer.Plan(i, d.Sub("n" + std::to_string(i) + "~"));
             for (unsigned int i = 1; i <= VRO::kSyncWriterWakeEnds; ++i)
             {
                 writer.Begin(0, i, Binary(d.Sub("e" + std::to_string(i))));
                 writer.End(0, VCM::CTimestamp());
             }
             writer.Flush();
             for (unsigned int i = 1; i <= VRO::kSyncWriterWakeEnds; ++i)
                 got(writer, i);
             EXPECT_TRUE(Eventually([&] { return OpenDescriptorCount() == open + 3; }));
         }},
        {"an abort",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto&)
         {
             writer.Plan(1, d.Sub("t~"));
             writer.Create(0, 1, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
             Send(writer, 0, bytes, 4096);
             writer.End(0, VCM::CTimestamp());
             writer.Begin(1, 2, Binary(d.Sub("o")));
             Send(writer, 1, bytes, 4096);
             writer.Abort();
             EXPECT_TRUE(Closed(d.Sub("o")));
             EXPECT_FALSE(Exists(d.Sub("t~0")));
             VRO::CSyncWriter::TDone done;
             EXPECT_FALSE(writer.Take(done, true));
         }},
        {"the writer's end",
         [](VRO::CSyncWriter& writer, CTempDir& d, const std::string& bytes, const auto&)
         {
             // Destroyed below with these queued: the watchdog sees it return.
             writer.Plan(1, d.Sub("z~"));
             writer.Create(0, 1, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
             Send(writer, 0, bytes, 4096);
             writer.End(0, VCM::CTimestamp());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir d;
        {
            const CWatchdog watchdog(c.name);
            VRO::CSyncWriter writer;
            c.run(writer, d, block, take);
        }
        EXPECT_FALSE(Exists(d.Sub("t~0")));
        EXPECT_FALSE(Exists(d.Sub("z~0")));
    }

    // Both writers: waiting for the first end wakes the other one too, whose completions then
    // come without a wait.
    const CWatchdog watchdog("both writers");
    VRO::CSyncWriters writers;
    for (unsigned int i = 1; i <= 4; ++i)
    {
        writers.Begin(0, i, Binary(dir.Sub("p" + std::to_string(i))));
        Send(writers, 0, block, 1000);
        writers.End(0, VCM::CTimestamp());
    }
    VRO::CSyncWriters::TDone done;
    ASSERT_TRUE(writers.Take(done, true));
    EXPECT_EQ(done.nRequestID, 1u);
    for (unsigned int i = 2; i <= 4; ++i)
    {
        ASSERT_TRUE(Eventually([&] { return writers.Take(done, false); })) << i;
        EXPECT_EQ(done.nRequestID, i);
        EXPECT_TRUE(Read(dir.Sub("p" + std::to_string(i))) == block) << i;
    }
}

// Files go to the writers in turn: a large first file is still being written on one while
// the small ones after it are done on the others, yet every completion comes back in the order
// of the ends, and a take that does not wait gives nothing ahead of its turn.
TEST(CSyncWritersTest, CompletionsOfBothWritersComeBackInTheOrderOfTheEnds)
{
    CTempDir dir;
    std::string big(4u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    VRO::CSyncWriters writers;
    const std::string names[] = {"a", "b", "c", "d", "e"};
    std::string bytes[5];
    for (unsigned int i = 0; i < 5; ++i)
    {
        bytes[i] = i == 0 ? big : "file " + names[i] + "\n";
        const int channel = i == 3 ? 1 : 0;
        writers.Begin(channel, 20 + i, Binary(dir.Sub(names[i])));
        Send(writers, channel, bytes[i], 65536);
        writers.End(channel, VCM::CTimestamp());
    }
    EXPECT_EQ(writers.Outstanding(), 5u);
    writers.Flush();
    VRO::CSyncWriters::TDone done;
    for (unsigned int i = 0; i < 5; ++i)
    {
        if (i == 0)
        {
            // The later files of the other writers (the first one's next file waits behind
            // it) are written meanwhile; none comes first.
            bool early = false;
            while (!early && !writers.Take(done, false))
            {
                early = true;
                for (unsigned int later = 1; later < 5; ++later)
                    if (later % VRO::kSyncWriters != 0)
                        early = early && Exists(dir.Sub(names[later])) &&
                                Read(dir.Sub(names[later])) == bytes[later];
            }
            if (early)
            {
                ASSERT_TRUE(writers.Take(done, true));
            }
        }
        else
        {
            ASSERT_TRUE(writers.Take(done, i % 2 == 0)) << names[i];
        }
        EXPECT_EQ(done.nRequestID, 20 + i);
        EXPECT_FALSE(done.error) << names[i];
        EXPECT_TRUE(done.digest == Sha1(bytes[i])) << names[i];
        EXPECT_TRUE(Read(dir.Sub(names[i])) == bytes[i]) << names[i];
    }
    EXPECT_FALSE(writers.Take(done, true));
    EXPECT_EQ(writers.Outstanding(), 0u);
}

// A planned request is written by the writer its plan went to, whatever the order the
// transfers begin in; a drop, a forgotten plan and an abort reach the writer that holds the
// request, and the writers serve the next requests after an abort.
TEST(CSyncWritersTest, RequestsStayWithTheWriterOfTheirPlan)
{
    CTempDir dir;
    VRO::CSyncWriters writers;
    VRO::CSyncWriters::TDone done;
    for (unsigned int request = 1; request <= 4; ++request)
        writers.Plan(request, dir.Sub("p" + std::to_string(request) + "~"));
    writers.Forget(3);
    // Begun in reverse order, one on each channel at first.
    writers.Create(0, 4, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    writers.Create(1, 2, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writers, 0, "four", 3);
    Send(writers, 1, "two", 2);
    writers.End(1, VCM::CTimestamp());
    writers.End(0, VCM::CTimestamp());
    writers.Create(0, 1, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writers, 0, "one", 2);
    writers.End(0, VCM::CTimestamp());
    const struct
    {
        unsigned int request;
        const char* bytes;
    } expected[] = {{2, "two"}, {4, "four"}, {1, "one"}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(writers.Take(done, true)) << e.request;
        EXPECT_EQ(done.nRequestID, e.request);
        EXPECT_FALSE(done.error) << e.request;
        EXPECT_EQ(done.temporary, dir.Sub("p" + std::to_string(e.request) + "~0"));
        EXPECT_EQ(Read(done.temporary), e.bytes);
    }

    // A dropped transfer gives no completion; the one after it on the channel does (on the
    // other writer: the drop is seen done after the abort below, which waits for both).
    writers.Begin(0, 5, Binary(dir.Sub("dropped")));
    Send(writers, 0, "part", 2);
    writers.Drop(0);
    writers.Begin(0, 6, Binary(dir.Sub("kept")));
    Send(writers, 0, "kept", 2);
    writers.End(0, VCM::CTimestamp());
    ASSERT_TRUE(writers.Take(done, true));
    EXPECT_EQ(done.nRequestID, 6u);

    // Aborted with plans on both writers and an end on each: nothing comes back, no
    // temporary stays, and the next requests are served.
    for (unsigned int request = 7; request <= 10; ++request)
        writers.Plan(request, dir.Sub("q" + std::to_string(request) + "~"));
    writers.Create(0, 7, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    writers.End(0, VCM::CTimestamp());
    writers.Create(1, 8, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    writers.End(1, VCM::CTimestamp());
    writers.Abort();
    EXPECT_EQ(writers.Outstanding(), 0u);
    EXPECT_FALSE(writers.Take(done, true));
    EXPECT_TRUE(Closed(dir.Sub("dropped")));
    EXPECT_FALSE(Exists(dir.Sub("p3~0")));
    for (unsigned int request = 7; request <= 10; ++request)
        EXPECT_FALSE(Exists(dir.Sub("q" + std::to_string(request) + "~0"))) << request;
    writers.Plan(11, dir.Sub("r~"));
    writers.Create(1, 11, Prepared(0, VFH::ENC_BINARY, VFH::ENC_BINARY));
    Send(writers, 1, "after", 2);
    writers.End(1, VCM::CTimestamp());
    ASSERT_TRUE(writers.Take(done, true));
    EXPECT_EQ(done.nRequestID, 11u);
    EXPECT_FALSE(done.error);
    EXPECT_EQ(Read(done.temporary), "after");
}

} // namespace TARNIX::TEST
