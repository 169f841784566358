#include "vcm/VCMRingBuffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using TARNIX::VCM::CRingBuffer;
using TARNIX::VCM::EBufferCompressException;

namespace
{

// Everything the socket side would take out of a send queue.
std::string Drain(CRingBuffer& queue)
{
    std::string out;
    char* data = nullptr;
    unsigned long length = 0;
    while (queue.GetPtrForRead(data, length))
    {
        out.append(data, length);
        queue.FinaliseRead(length);
    }
    return out;
}

// What the socket side does with bytes that arrived.
void Feed(CRingBuffer& queue, const std::string& bytes, size_t from = 0,
          size_t to = std::string::npos)
{
    to = std::min(to, bytes.size());
    while (from < to)
    {
        char* data = nullptr;
        unsigned long room = 0;
        ASSERT_TRUE(queue.GetPtrForWrite(data, room));
        const size_t chunk = std::min<size_t>(room, to - from);
        std::memcpy(data, bytes.data() + from, chunk);
        queue.FinaliseWrite(chunk);
        from += chunk;
    }
}

// Takes every complete frame out of a receive queue.
void TakeFrames(CRingBuffer& queue, std::vector<std::string>& frames)
{
    unsigned int n = 0;
    while (queue.PeekMsg(n))
    {
        std::string body(n, '\0');
        ASSERT_TRUE(queue.ReadMsg(body.data(), n));
        frames.push_back(body);
    }
}

std::string RandomBytes(std::mt19937& rng, size_t n, bool compressible)
{
    std::string s(n, '\0');
    for (auto& c : s)
        c = compressible ? static_cast<char>('a' + rng() % 4) : static_cast<char>(rng());
    return s;
}

std::string Framed(const std::vector<std::string>& bodies)
{
    CRingBuffer queue;
    for (const auto& body : bodies)
        EXPECT_TRUE(queue.WriteMsg(body.data(), body.size()));
    return Drain(queue);
}

std::vector<std::string> SampleBodies(std::mt19937& rng)
{
    return {"",
            "x",
            RandomBytes(rng, 300, true),
            RandomBytes(rng, 65534, false),
            RandomBytes(rng, 65535, true),
            RandomBytes(rng, 70000, false),
            "tail"};
}

} // namespace

TEST(RingBufferFrame, HeaderForEveryLengthClass)
{
    const struct
    {
        unsigned long n;
        std::string header;
    } cases[] = {
        {0, std::string("\x00\x00", 2)},
        {5, std::string("\x00\x05", 2)},
        {65534, std::string("\xFF\xFE", 2)},
        {65535, std::string("\xFF\xFF\x00\x00\xFF\xFF", 6)},
        {70000, std::string("\xFF\xFF\x00\x01\x11\x70", 6)},
    };
    for (const auto& c : cases)
    {
        const std::string body(c.n, 'b');
        CRingBuffer queue;
        ASSERT_TRUE(queue.WriteMsg(body.data(), c.n));
        const std::string raw = Drain(queue);
        EXPECT_EQ(raw, c.header + body) << c.n;
    }
}

TEST(RingBufferFrame, BodyTooLongForLengthFieldIsRefused)
{
    CRingBuffer queue;
    const char body = 'x';
    // The length is rejected before any body byte is read.
    EXPECT_FALSE(queue.WriteMsg(&body, 0x100000000ul));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(RingBufferFrame, PeekReportsIncompleteFrames)
{
    CRingBuffer queue;
    unsigned int n = 12345;
    EXPECT_FALSE(queue.PeekMsg(n));
    Feed(queue, std::string("\x00", 1));
    EXPECT_FALSE(queue.PeekMsg(n));
    Feed(queue, std::string("\x03"
                            "ab",
                            3));
    EXPECT_FALSE(queue.PeekMsg(n));
    EXPECT_EQ(n, 3u);
    char body[3];
    EXPECT_FALSE(queue.ReadMsg(body, 3)); // incomplete: nothing consumed
    EXPECT_EQ(queue.GetByteCount(), 4u);
    Feed(queue, "c");
    ASSERT_TRUE(queue.PeekMsg(n));
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(queue.ReadMsg(body, 2)); // not the frame's length: nothing consumed
    ASSERT_TRUE(queue.ReadMsg(body, 3));
    EXPECT_EQ(std::string(body, 3), "abc");
    EXPECT_TRUE(queue.IsEmpty());

    // A long header that is itself incomplete reports nothing.
    n = 7;
    Feed(queue, std::string("\xFF\xFF\x00\x01", 4));
    EXPECT_FALSE(queue.PeekMsg(n));
    EXPECT_EQ(n, 7u);
}

TEST(RingBufferFrame, HostileDeclaredLengthAllocatesNothing)
{
    CRingBuffer queue;
    Feed(queue, std::string("\xFF\xFF\xFF\xFF\xFF\xFF"
                            "abc",
                            9));
    const auto capacity = queue.GetCapacity();
    unsigned int n = 0;
    EXPECT_FALSE(queue.PeekMsg(n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    char* body = nullptr;
    EXPECT_FALSE(queue.ReadMsgByRef(body, n));
    char small[4];
    EXPECT_FALSE(queue.ReadMsg(small, 3));
    EXPECT_EQ(queue.GetCapacity(), capacity);
    EXPECT_EQ(queue.GetByteCount(), 9u);
}

TEST(RingBufferFrame, NonCanonicalLongHeaderReadsAndRewinds)
{
    CRingBuffer queue;
    Feed(queue, std::string("\xFF\xFF\x00\x00\x00\x02"
                            "hi",
                            8));
    unsigned int n = 0;
    ASSERT_TRUE(queue.PeekMsg(n));
    ASSERT_EQ(n, 2u);
    char body[2];
    ASSERT_TRUE(queue.ReadMsg(body, 2));
    EXPECT_EQ(std::string(body, 2), "hi");
    queue.RewindMsg(2);
    EXPECT_EQ(queue.GetReadPos(), 0u);
}

TEST(RingBufferFrame, ReadThenRewindRestoresQueue)
{
    std::mt19937 rng(7);
    for (unsigned long n : {0ul, 9ul, 65534ul, 65535ul, 70000ul})
    {
        const std::string body = RandomBytes(rng, n, false);
        CRingBuffer queue;
        ASSERT_TRUE(queue.WriteMsg("pre", 3)); // the rewound frame is not the first
        char pre[3];
        ASSERT_TRUE(queue.ReadMsg(pre, 3));
        ASSERT_TRUE(queue.WriteMsg(body.data(), n));
        const auto readPos = queue.GetReadPos();
        const auto count = queue.GetByteCount();
        std::string out(n, '\0');
        ASSERT_TRUE(queue.ReadMsg(out.data(), n));
        EXPECT_EQ(out, body);
        queue.RewindMsg(n);
        EXPECT_EQ(queue.GetReadPos(), readPos) << n;
        EXPECT_EQ(queue.GetByteCount(), count) << n;
        std::vector<std::string> frames;
        TakeFrames(queue, frames);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], body);
    }
}

TEST(RingBufferFrame, EverySplitPointOfSmallFramesAssemblesTheSame)
{
    std::mt19937 rng(11);
    const std::vector<std::string> bodies = {"",
                                             "a",
                                             RandomBytes(rng, 40, false),
                                             "bc",
                                             RandomBytes(rng, 255, false),
                                             RandomBytes(rng, 256, false),
                                             ""};
    std::string stream = Framed(bodies);
    // A peer may also frame a short body with the long header.
    stream += std::string("\xFF\xFF\x00\x00\x00\x03"
                          "end",
                          9);
    std::vector<std::string> expected = bodies;
    expected.push_back("end");

    for (size_t split = 0; split <= stream.size(); ++split)
    {
        CRingBuffer queue;
        std::vector<std::string> frames;
        Feed(queue, stream, 0, split);
        TakeFrames(queue, frames);
        Feed(queue, stream, split);
        TakeFrames(queue, frames);
        ASSERT_EQ(frames, expected) << "split at " << split;
        ASSERT_TRUE(queue.IsEmpty());
    }
}

TEST(RingBufferFrame, SplitsAroundLongFramesAssembleTheSame)
{
    std::mt19937 rng(12);
    const auto bodies = SampleBodies(rng);
    const std::string stream = Framed(bodies);
    // Split points around every frame boundary (headers and body ends).
    std::vector<size_t> splits;
    size_t offset = 0;
    for (const auto& body : bodies)
    {
        for (size_t d = 0; d < 8; ++d)
        {
            splits.push_back(offset + d);
            if (offset >= d)
                splits.push_back(offset - d);
        }
        offset += CRingBuffer::HeaderSize(body.size()) + body.size();
    }
    splits.push_back(stream.size());
    for (size_t split : splits)
    {
        CRingBuffer queue;
        std::vector<std::string> frames;
        Feed(queue, stream, 0, split);
        TakeFrames(queue, frames);
        Feed(queue, stream, split);
        TakeFrames(queue, frames);
        ASSERT_EQ(frames, bodies) << "split at " << split;
    }
}

TEST(RingBufferFrame, FrameByReferenceStaysValidWhileBufferGrows)
{
    CRingBuffer queue;
    ASSERT_TRUE(queue.WriteMsg("first", 5));
    char* body = nullptr;
    ASSERT_TRUE(queue.ReadMsgByRef(body, 5));
    // Enough further bytes to make the queue grow several times.
    const std::string more(600000, 'm');
    ASSERT_TRUE(queue.WriteMsg(more.data(), more.size()));
    queue.CheckForShrink();
    EXPECT_GT(queue.GetCapacity(), 131072u);
    EXPECT_EQ(std::string(body, 5), "first");
    queue.FinaliseReadMsgByRef(5);
    std::vector<std::string> frames;
    TakeFrames(queue, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], more);
}

TEST(RingBufferSpace, CompactsOrDoublesWhenRoomRunsOut)
{
    const struct
    {
        unsigned long unread;
        unsigned long long capacity, readPos, freeBytes;
    } cases[] = {
        {1000, 131072, 0, 130072},               // little unread: compact
        {5000, 262144, 123000, 262144 - 128000}, // much unread: double
    };
    for (const auto& c : cases)
    {
        CRingBuffer queue;
        const std::string bytes(128000, 'q');
        ASSERT_TRUE(queue.Write(bytes.data(), bytes.size()));
        char* data = nullptr;
        unsigned long length = 0;
        ASSERT_TRUE(queue.GetPtrForRead(data, length));
        queue.FinaliseRead(128000 - c.unread);
        ASSERT_TRUE(queue.GetPtrForWrite(data, length));
        EXPECT_EQ(queue.GetCapacity(), c.capacity);
        EXPECT_EQ(queue.GetReadPos(), c.readPos);
        EXPECT_EQ(queue.GetByteCount(), c.unread);
        EXPECT_EQ(length, c.freeBytes);
        queue.FinaliseWrite(0);
    }
}

TEST(RingBufferSpace, FillLevelsAndShrink)
{
    CRingBuffer queue;
    EXPECT_EQ(queue.GetState(), 0);
    const struct
    {
        unsigned long total;
        int level;
    } steps[] = {{1, 1}, {8191, 1}, {8192, 2}, {12287, 2}, {12288, 3}};
    unsigned long written = 0;
    for (const auto& s : steps)
    {
        const std::string bytes(s.total - written, 'f');
        ASSERT_TRUE(queue.Write(bytes.data(), bytes.size()));
        written = s.total;
        EXPECT_EQ(queue.GetState(), s.level) << s.total;
    }
    // Consumed bytes at the front count until the queue is emptied.
    char* data = nullptr;
    unsigned long length = 0;
    ASSERT_TRUE(queue.GetPtrForRead(data, length));
    queue.FinaliseRead(length);
    EXPECT_EQ(queue.GetState(), 3);
    queue.CheckForShrink();
    EXPECT_EQ(queue.GetState(), 0);
    EXPECT_EQ(queue.GetWritePos(), 0u);

    // An emptied oversized buffer returns to 128 KiB.
    const std::string big(2000000, 'g');
    ASSERT_TRUE(queue.Write(big.data(), big.size()));
    EXPECT_GT(queue.GetCapacity(), 1048576u);
    EXPECT_EQ(Drain(queue), big);
    queue.CheckForShrink();
    EXPECT_EQ(queue.GetCapacity(), 131072u);
}

// The bytes left before a level are the ones that, written, bring GetState there: a write of
// one byte less stays below, and the count follows the write position, not the unread bytes.
TEST(RingBufferSpace, BytesBeforeALevelMatchTheLevelsReached)
{
    CRingBuffer queue;
    EXPECT_EQ(queue.GetBytesBeforeLevel(2), 8192u);
    EXPECT_EQ(queue.GetBytesBeforeLevel(3), 12288u);
    EXPECT_EQ(queue.GetBytesBeforeLevel(1), 0u);
    EXPECT_EQ(queue.GetBytesBeforeLevel(4), 0u);
    const unsigned long starts[] = {0, 1, 4095, 8191, 8192, 10000, 12287, 12288, 20000};
    for (const unsigned long start : starts)
        for (const int level : {2, 3})
        {
            SCOPED_TRACE(std::to_string(start) + " level " + std::to_string(level));
            CRingBuffer probe;
            const std::string lead(start, 'a');
            ASSERT_TRUE(probe.Write(lead.data(), lead.size()));
            const unsigned long long left = probe.GetBytesBeforeLevel(level);
            EXPECT_EQ(left == 0, probe.GetState() >= level);
            if (left == 0)
                continue;
            const std::string below(left - 1, 'b');
            ASSERT_TRUE(probe.Write(below.data(), below.size()));
            EXPECT_LT(probe.GetState(), level);
            EXPECT_EQ(probe.GetBytesBeforeLevel(level), 1u);
            ASSERT_TRUE(probe.Write("c", 1));
            EXPECT_GE(probe.GetState(), level);
            EXPECT_EQ(probe.GetBytesBeforeLevel(level), 0u);
        }
    // Bytes read out do not lower the count's base until the queue is emptied.
    const std::string half(8000, 'd');
    ASSERT_TRUE(queue.Write(half.data(), half.size()));
    EXPECT_EQ(Drain(queue), half);
    EXPECT_EQ(queue.GetBytesBeforeLevel(2), 192u);
    queue.CheckForShrink();
    EXPECT_EQ(queue.GetBytesBeforeLevel(2), 8192u);
}

// A queue given a preferred size above 128 KiB starts at that capacity and returns to it, not
// to 128 KiB, once emptied after growing past 1 MiB; a preferred size below changes neither.
TEST(RingBufferSpace, PreferredSizeIsTheCapacityOfNewAndShrunkBuffers)
{
    const struct
    {
        unsigned long preferred;
        unsigned long long capacity;
    } cases[] = {{524288, 524288}, {16384, 131072}};
    for (const auto& c : cases)
    {
        CRingBuffer queue;
        queue.SetPreferredBufferSize(c.preferred);
        char* data = nullptr;
        unsigned long length = 0;
        ASSERT_TRUE(queue.GetPtrForWrite(data, length));
        queue.FinaliseWrite(0);
        EXPECT_EQ(queue.GetCapacity(), std::max<unsigned long long>(c.preferred, 4096))
            << c.preferred;
        const std::string big(2000000, 'p');
        ASSERT_TRUE(queue.Write(big.data(), big.size()));
        EXPECT_GT(queue.GetCapacity(), 1048576u);
        EXPECT_EQ(Drain(queue), big);
        queue.CheckForShrink();
        EXPECT_EQ(queue.GetCapacity(), c.capacity) << c.preferred;
        // The shrunk buffer carries frames as before.
        ASSERT_TRUE(queue.WriteMsg("after", 5));
        std::vector<std::string> frames;
        TakeFrames(queue, frames);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], "after");
    }
}

TEST(RingBufferCompression, QueuedBytesGoOutUncompressedFirst)
{
    CRingBuffer send;
    ASSERT_TRUE(send.WriteMsg("plain", 5));
    ASSERT_TRUE(send.EnableCompression(false));
    ASSERT_TRUE(send.WriteMsg("packed", 6));
    EXPECT_FALSE(send.IsEmpty());
    const std::string raw = Drain(send);
    ASSERT_GT(raw.size(), 9u);
    EXPECT_EQ(raw.substr(0, 7), std::string("\x00\x05"
                                            "plain",
                                            7));
    // Level 1 deflate: zlib header 78 01.
    EXPECT_EQ(raw.substr(7, 2), std::string("\x78\x01", 2));
    EXPECT_TRUE(send.IsEmpty());

    CRingBuffer receive;
    Feed(receive, raw, 0, 7);
    std::vector<std::string> frames;
    TakeFrames(receive, frames);
    ASSERT_TRUE(receive.EnableDecompression());
    Feed(receive, raw, 7);
    TakeFrames(receive, frames);
    EXPECT_EQ(frames, (std::vector<std::string>{"plain", "packed"}));
}

TEST(RingBufferCompression, RoundTripInRandomPiecesEitherFlushMode)
{
    for (bool flushEachBatch : {false, true})
    {
        std::mt19937 rng(flushEachBatch ? 21 : 22);
        CRingBuffer send;
        CRingBuffer receive;
        ASSERT_TRUE(send.EnableCompression(flushEachBatch));
        ASSERT_TRUE(receive.EnableDecompression());
        std::vector<std::string> written;
        std::vector<std::string> read;
        std::string wire;
        size_t fed = 0;
        for (int round = 0; round < 60; ++round)
        {
            const int frames = 1 + rng() % 4;
            for (int i = 0; i < frames; ++i)
            {
                const size_t sizes[] = {0, 1, 100, 700, 5000, 65535, 90000};
                const size_t n = sizes[rng() % 7];
                written.push_back(RandomBytes(rng, n, rng() % 2 == 0));
                ASSERT_TRUE(send.WriteMsg(written.back().data(), n));
            }
            wire += Drain(send);
            // The socket delivers in pieces of any size.
            while (fed < wire.size())
            {
                const size_t piece = 1 + rng() % 9000;
                const size_t end = std::min(wire.size(), fed + piece);
                Feed(receive, wire, fed, end);
                fed = end;
                TakeFrames(receive, read);
            }
        }
        EXPECT_EQ(read, written) << flushEachBatch;
        EXPECT_TRUE(receive.IsEmpty());
    }
}

TEST(RingBufferCompression, EverySplitPointOfCompressedStreamAssemblesTheSame)
{
    for (bool flushEachBatch : {false, true})
    {
        CRingBuffer send;
        ASSERT_TRUE(send.EnableCompression(flushEachBatch));
        const std::vector<std::string> bodies = {"one", "", std::string(300, 'z'), "four"};
        std::string wire;
        for (const auto& body : bodies)
        {
            ASSERT_TRUE(send.WriteMsg(body.data(), body.size()));
            wire += Drain(send); // one batch per frame
        }
        for (size_t split = 0; split <= wire.size(); ++split)
        {
            CRingBuffer receive;
            ASSERT_TRUE(receive.EnableDecompression());
            std::vector<std::string> frames;
            Feed(receive, wire, 0, split);
            TakeFrames(receive, frames);
            Feed(receive, wire, split);
            TakeFrames(receive, frames);
            ASSERT_EQ(frames, bodies) << "split at " << split << " flush " << flushEachBatch;
        }
    }
}

TEST(RingBufferCompression, LargeFrameArrivingInPiecesCompletes)
{
    // A frame bigger than three-quarters of the stage's preferred size, arriving in many
    // small pieces, must still come out whole.
    std::mt19937 rng(31);
    const std::string body = RandomBytes(rng, 300000, false);
    CRingBuffer send;
    ASSERT_TRUE(send.EnableCompression(false));
    ASSERT_TRUE(send.WriteMsg("small", 5));
    ASSERT_TRUE(send.WriteMsg(body.data(), body.size()));
    const std::string wire = Drain(send);
    CRingBuffer receive;
    ASSERT_TRUE(receive.EnableDecompression());
    std::vector<std::string> frames;
    for (size_t at = 0; at < wire.size(); at += 1000)
    {
        Feed(receive, wire, at, at + 1000);
        TakeFrames(receive, frames);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], body);
}

TEST(RingBufferCompression, InflatingPausesWhileFramesWait)
{
    // Highly compressible input: 40 MB of frames in well under 1 MB on the wire. While nobody
    // reads, the inflated side must not take it all in.
    CRingBuffer send;
    ASSERT_TRUE(send.EnableCompression(true));
    const std::string body(4000, '\0');
    std::string wire;
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_TRUE(send.WriteMsg(body.data(), body.size()));
        if (i % 100 == 99)
            wire += Drain(send);
    }
    wire += Drain(send);
    ASSERT_LT(wire.size(), 1000000u);
    CRingBuffer receive;
    ASSERT_TRUE(receive.EnableDecompression());
    Feed(receive, wire);
    EXPECT_LT(receive.GetAvailableDecompressed(), 1048576u);
    size_t count = 0;
    unsigned int n = 0;
    std::string out(4000, 'x');
    while (receive.PeekMsg(n))
    {
        ASSERT_EQ(n, 4000u);
        ASSERT_TRUE(receive.ReadMsg(out.data(), n));
        ++count;
    }
    EXPECT_EQ(count, 10000u);
    EXPECT_EQ(out, body);
}

TEST(RingBufferCompression, FrameByReferenceInStageSurvivesMoreInput)
{
    std::mt19937 rng(41);
    CRingBuffer send;
    ASSERT_TRUE(send.EnableCompression(true));
    ASSERT_TRUE(send.WriteMsg("held", 4));
    std::string wire = Drain(send);
    const std::string more = RandomBytes(rng, 400000, false);
    ASSERT_TRUE(send.WriteMsg(more.data(), more.size()));
    const std::string rest = Drain(send);

    CRingBuffer receive;
    ASSERT_TRUE(receive.EnableDecompression());
    Feed(receive, wire);
    char* held = nullptr;
    ASSERT_TRUE(receive.ReadMsgByRef(held, 4));
    Feed(receive, rest);
    receive.CheckForShrink();
    EXPECT_EQ(std::string(held, 4), "held");
    receive.FinaliseReadMsgByRef(4);
    std::vector<std::string> frames;
    TakeFrames(receive, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], more);
}

TEST(RingBufferCompression, CorruptInputThrowsDataError)
{
    CRingBuffer receive;
    ASSERT_TRUE(receive.EnableDecompression());
    // Arriving bytes are inflated at once, so the socket side sees the failure first; the
    // reader sees it again while corrupt bytes remain.
    const std::string corrupt("\x78\x01\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            unsigned int n = 0;
            if (attempt == 0)
                Feed(receive, corrupt);
            else
                receive.PeekMsg(n);
            ADD_FAILURE() << "no exception, attempt " << attempt;
        }
        catch (const EBufferCompressException& e)
        {
            EXPECT_EQ(e.GetCode(), Z_DATA_ERROR);
            EXPECT_EQ(e.GetErrorMessage(), L"Buffer compression failure (-3)");
        }
    }
}

TEST(RingBufferCompression, ResetStartsNewStream)
{
    CRingBuffer send;
    ASSERT_TRUE(send.EnableCompression(true));
    ASSERT_TRUE(send.WriteMsg("a", 1));
    const std::string first = Drain(send);
    ASSERT_TRUE(send.WriteMsg("b", 1));
    const std::string second = Drain(send);
    EXPECT_EQ(first.substr(0, 2), std::string("\x78\x01", 2));
    EXPECT_NE(second.substr(0, 2), std::string("\x78\x01", 2)); // same stream continues

    send.Reset();
    EXPECT_TRUE(send.IsEmpty());
    EXPECT_EQ(send.GetState(), 0);
    ASSERT_TRUE(send.EnableCompression(true));
    ASSERT_TRUE(send.WriteMsg("c", 1));
    EXPECT_EQ(Drain(send).substr(0, 2), std::string("\x78\x01", 2));
}
