// Frames both ways, data messages and dispatch to targets, against the scripted peer.

#include "VRMPeerFixture.h"

#include "common/TestTempDir.h"
#include "vcm/VCMDigest.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHMemReadStream.h"

#include <algorithm>
#include <cstring>
#include <future>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// A stream over a copy of the text.
std::unique_ptr<VFH::CMemReadStream> StreamOf(const std::string& text)
{
    unsigned char* copy = new unsigned char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    return std::make_unique<VFH::CMemReadStream>(copy, text.size(), false);
}

std::string Pattern(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('a' + (i * 7) % 23);
    return text;
}

// The first bytes of text made random (from seed), so that their blocks do not shrink.
void Scramble(std::string& text, size_t bytes, uint32_t seed)
{
    for (size_t i = 0; i < bytes; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        text[i] = static_cast<char>(seed >> 24);
    }
}

CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    return [want](const std::string& body, std::string& why)
    {
        why = "body of " + std::to_string(body.size()) + " bytes differs";
        return body == want;
    };
}

// The peer takes count data messages of handle 3, code 40, keeping their bodies in got.
void ExpectDataBodies(CPeerScript& peer, size_t count, std::vector<std::string>& got)
{
    for (size_t i = 0; i < count; ++i)
        peer.ExpectData(3, 40,
                        [&got](const std::string& body, std::string&)
                        {
                            got.push_back(body);
                            return true;
                        });
}

} // namespace

class VRMConnectionFrames : public CPeerTestBothReadings
{
};

INSTANTIATE_TEST_SUITE_P(Reading, VRMConnectionFrames, ::testing::Values(false, true),
                         &CPeerTestBothReadings::ReadingName);

// One-way messages carry checksum 0 up to 16 bytes and the adler32 from 17 on; the length
// prefix is short up to 65534 bytes and long from 65535 on. The peer decodes with its own
// codec and checks field and prefix form.
TEST_P(VRMConnectionFrames, OutgoingChecksumAndPrefixForms)
{
    const size_t bodies[] = {8, 9, 65534 - 8, 65535 - 8, 200000};
    m_oPeer.ExpectHello("127.0.0.1");
    for (size_t n : bodies)
        m_oPeer.ExpectOneWay(5, 3, BodyIs(Pattern(n)));
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(5);
    for (size_t n : bodies)
    {
        VCM::CBuffer msg = MakeMsg(Pattern(n));
        target->SendMsg(3, msg);
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    const std::vector<TPeerFrame> frames = m_oPeer.GetReceived();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1].m_nField, 0u);
    EXPECT_NE(frames[2].m_nField, 0u);
    EXPECT_FALSE(frames[3].m_bLongPrefix);
    EXPECT_TRUE(frames[4].m_bLongPrefix);
    EXPECT_TRUE(frames[5].m_bLongPrefix);
}

// The test server's content frames, written in place, are the one-way frames of its 16 KiB
// blocks: prefix and block length alike, and no checksum, as in a data message.
TEST(VRMPeerBlockFrames, EqualTheOneWayFramesOfEachBlock)
{
    for (size_t n :
         {size_t{0}, size_t{1}, size_t{6}, size_t{7}, size_t{16384}, size_t{16385}, size_t{40000}})
    {
        const std::string content = Pattern(n);
        std::string want;
        for (size_t at = 0; at < n; at += 16384)
            want +=
                EncodePeerOneWay(9, 14, CPeerWriter().Block(content.substr(at, 16384), false).Get(),
                                 TPeerChecksum::ZERO);
        std::string got = "before";
        AppendPeerBlockFrames(got, 9, 14, content);
        EXPECT_EQ(got, "before" + want) << n << " bytes";
    }
}

// Incoming frames of either prefix form, whatever their checksum field, cut at any point by
// the socket, reach their target whole and in order.
TEST_P(VRMConnectionFrames, IncomingFramesSplitAcrossWrites)
{
    const std::string small = EncodePeerOneWay(9, 4, "x", TPeerChecksum::ZERO);
    const std::string shortMax = EncodePeerOneWay(9, 4, Pattern(65534 - 8), TPeerChecksum::WRONG);
    const std::string longMin = EncodePeerOneWay(9, 4, Pattern(65535 - 8), TPeerChecksum::RIGHT);
    const std::string all = small + shortMax + longMin;
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .SendRaw(all, {1, 5, small.size() + 1, small.size() + 3, small.size() + 100,
                       small.size() + shortMax.size() + 4});
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 3; }));
    EXPECT_EQ(target->m_aReceived[0].second, "x");
    EXPECT_EQ(target->m_aReceived[1].second, Pattern(65534 - 8));
    EXPECT_EQ(target->m_aReceived[2].second, Pattern(65535 - 8));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Frames that arrive in one read are taken into one buffer, one after another: a handler that
// keeps a share of a frame keeps its bytes while the frames behind it (smaller, equal and
// larger) come in, and a handler that keeps nothing sees each frame whole.
TEST_P(VRMConnectionFrames, AKeptFrameKeepsItsBytesWhileLaterFramesArrive)
{
    const std::vector<std::string> bodies = {Pattern(5000),       Pattern(300) + "b",
                                             Pattern(5000) + "c", "d",
                                             Pattern(70000),      Pattern(4000) + "e"};
    std::string all;
    for (const std::string& body : bodies)
        all += EncodePeerOneWay(9, 4, body, TPeerChecksum::RIGHT);
    m_oPeer.ExpectHello("127.0.0.1").WaitForTest(1).SendRaw(all, {});
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    std::vector<VCM::CBuffer> kept;
    target->m_fnOnMessage = [&](VCM::CBuffer& msg)
    {
        if (target->m_aReceived.size() % 2 == 1)
            kept.push_back(msg);
    };
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == bodies.size(); }));
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(target->m_aReceived[i].second, bodies[i]) << "frame " << i;
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(BodyOf(kept[i]), bodies[2 * i]) << "kept frame " << 2 * i;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A pump's frame storage serves the next pump: frames that arrive in separate batches, read by
// separate pumps, reach their target whole, and what a handler kept of earlier frames, a share
// or the storage itself taken in exchange for other storage, keeps its bytes meanwhile.
TEST_P(VRMConnectionFrames, FramesKeptOrTakenSurviveLaterPumps)
{
    const std::vector<std::vector<std::string>> batches = {
        {Pattern(16394), Pattern(300) + "a", Pattern(16394) + "b"},
        {Pattern(16394) + "c", "d", Pattern(70000)},
        {Pattern(2000) + "e", Pattern(16394) + "f", Pattern(16394) + "g"}};
    m_oPeer.ExpectHello("127.0.0.1");
    std::vector<std::string> bodies;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        std::string all;
        for (const std::string& body : batches[b])
        {
            all += EncodePeerOneWay(9, 4, body, TPeerChecksum::RIGHT);
            bodies.push_back(body);
        }
        m_oPeer.WaitForTest(static_cast<int>(b) + 1).SendRaw(all, {});
    }
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    std::vector<std::pair<size_t, VCM::CBuffer>> kept;
    target->m_fnOnMessage = [&](VCM::CBuffer& msg)
    {
        const size_t index = target->m_aReceived.size() - 1;
        if (index % 3 == 0)
            kept.emplace_back(index, msg);
        else if (index % 3 == 1)
        {
            kept.emplace_back(index, VCM::CBuffer());
            kept.back().second.Swap(msg);
        }
    };
    size_t expected = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        expected += batches[b].size();
        m_oPeer.Release(static_cast<int>(b) + 1);
        ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == expected; })) << b;
    }
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(target->m_aReceived[i].second, bodies[i]) << "frame " << i;
    ASSERT_EQ(kept.size(), 6u);
    for (const auto& [index, msg] : kept)
        EXPECT_EQ(BodyOf(msg), bodies[index]) << "kept frame " << index;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Large frames whose prefix is in before their body are received straight into their own
// storage: frames cut at every point of the prefix and header, at the point from which the
// rest is too short to be received so, within and at the end of the body, in pieces that
// hold the rest of one frame with the beginning of the next, frames larger than the incoming
// buffer and one longer than what is received so, all reach their target whole and in order,
// with the small frames among them; the same frames through an inflated stream arrive alike.
TEST_P(VRMConnectionFrames, LargeFramesReceivedIntoTheirStorageArriveWholeAndInOrder)
{
    // As the server's content frames: 16 KiB blocks, each body distinct.
    std::vector<std::string> bodies;
    std::vector<std::string> frames;
    std::vector<size_t> cuts;
    std::string all;
    const auto add = [&](const std::string& body, std::vector<size_t> within)
    {
        const std::string frame = EncodePeerOneWay(9, 4, body, TPeerChecksum::ZERO);
        for (size_t cut : within)
            cuts.push_back(all.size() + std::min(cut, frame.size() - 1));
        bodies.push_back(body);
        all += frame;
    };
    const auto block = [](size_t n, size_t seed)
    {
        std::string body = Pattern(n);
        for (size_t i = 0; i < n; i += 97)
            body[i] = static_cast<char>(seed * 31 + i);
        return body;
    };
    const size_t data = 16394 - 8;
    size_t seed = 0;
    // Cut after each byte of the prefix and header, one frame each.
    for (size_t at = 1; at <= 12; ++at)
        add(block(data, ++seed), {at});
    // The rest just below, at and above what is received directly; the frame's last byte.
    const size_t frame = 2 + 8 + data;
    for (size_t rest : {size_t(1023), size_t(1024), size_t(1025), size_t(1)})
        add(block(data, ++seed), {frame - rest});
    // Several cuts within one body, then one piece with the end of a frame, a small frame and
    // the beginning of the next.
    add(block(data, ++seed), {3000, 9000, 15000});
    add("x", {});
    add(block(data, ++seed), {100});
    // Long prefix, cut in its length field and far inside.
    add(block(300000, ++seed), {1, 4, 7, 70000, 140000, 299000});
    // Larger than the incoming buffer (512 KiB), so never whole in one read.
    add(block(700000, ++seed), {2, 6, 300000, 600000, 699990});
    add(block(70000, ++seed), {});
    // Longer than what is received directly: buffered as it arrives.
    add(block((1u << 20) + 1, ++seed), {20, 500000});
    add("y", {});
    m_oPeer.ExpectHello("127.0.0.1").WaitForTest(1).SendRaw(all, cuts);
    // The same frames once the stream is inflated: none is received directly.
    m_oPeer.WaitForTest(2).SwitchCompression();
    for (size_t i = 0; i < bodies.size(); i += 5)
        m_oPeer.Send(9, 4, bodies[i], TPeerChecksum::ZERO);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == bodies.size(); }, 20000));
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_TRUE(target->m_aReceived[i].second == bodies[i]) << "frame " << i;
    const size_t raw = bodies.size();
    size_t inflated = 0;
    for (size_t i = 0; i < bodies.size(); i += 5)
        ++inflated;
    m_oPeer.Release(2);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == raw + inflated; }, 20000));
    for (size_t i = 0, k = raw; i < bodies.size(); i += 5, ++k)
        EXPECT_TRUE(target->m_aReceived[k].second == bodies[i]) << "inflated frame " << i;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A connection that ends while a frame's body is being received into its storage drops the
// frame unseen and the connection with it; the next connection reads its frames afresh.
TEST_P(VRMConnectionFrames, ConnectionLostInsideALargeFrameDeliversNothingOfIt)
{
    const std::string body = Pattern(100000);
    const std::string frame = EncodePeerOneWay(9, 4, body, TPeerChecksum::ZERO);
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .SendRaw(EncodePeerOneWay(9, 4, "first", TPeerChecksum::ZERO) + frame.substr(0, 50000),
                 {20})
        .WaitForTest(2)
        .Drop(false)
        .AcceptNext()
        .ExpectHello("127.0.0.1")
        .SendRaw(frame, {3000});
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 1; }));
    // The half frame is in before the connection goes.
    for (int i = 0; i < 20; ++i)
        Pump([] { return false; }, 5);
    m_oPeer.Release(2);
    ASSERT_TRUE(Pump([&] { return !Conn()->IsConnected(); }));
    EXPECT_THROW(Conn()->ProcessMsgs(), VRM::EServerDisconnected);
    ASSERT_EQ(target->m_aReceived.size(), 1u);
    EXPECT_EQ(target->m_aReceived[0].second, "first");
    // A new connection starts with nothing of the old frame.
    ASSERT_TRUE(m_pProxy->Connect());
    Conn()->SetReadAhead(m_bReadAhead);
    Conn()->SetObjectHandleMap(9, target.GetObject());
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 2; }));
    EXPECT_TRUE(target->m_aReceived[1].second == body);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Frames whose length is below 8 or above the bound drop the connection with "Message with
// illegal size received" as soon as their prefix is in; an empty body (L = 8) is dispatched.
TEST_P(VRMConnectionFrames, IllegalFrameLengthsDropTheConnection)
{
    struct TCase
    {
        const char* m_pszName;
        std::string m_strBytes;
    };
    const TCase cases[] = {
        {"L = 7", std::string("\x00\x07", 2) + std::string(7, '\0')},
        {"L = 0", std::string("\x00\x00", 2)},
        {"L above the bound, body never sent", std::string("\xFF\xFF\x7F\x00\x00\x00", 6)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1")
            .Send(0, 1234, "")
            .SendRaw(EncodePeerFrame(0, 0, 1235, "") + c.m_strBytes);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(m_bReadAhead);
        bool lost = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!lost && std::chrono::steady_clock::now() < end)
        {
            try
            {
                proxy->Impl()->ProcessMsgs();
            }
            catch (VRM::EServerDisconnected&)
            {
                lost = true;
            }
        }
        EXPECT_TRUE(lost);
        EXPECT_FALSE(proxy->Impl()->IsConnected());
        const std::vector<std::wstring> errors = proxy->Shown(CTestConnectionProxy::SHOWN_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], L"Message with illegal size received");
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A frame for a handle the server never announced drops the connection without a message;
// the next pump throws.
TEST_P(VRMConnectionFrames, UnknownHandleDropsTheConnection)
{
    m_oPeer.ExpectHello("127.0.0.1").Send(77, 1, "abc");
    StartAndConnect();
    ASSERT_TRUE(Pump([&] { return !Conn()->IsConnected(); }));
    EXPECT_THROW(Conn()->ProcessMsgs(), VRM::EServerDisconnected);
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Data messages: raw with L = n + 10, or Snappy-compressed; checksum by the server's version
// (adler32 below 2005.1 when L > 16, else 0), with the peer as the oracle for each. A block
// asked to be compressed that would not shrink (random bytes) goes raw.
TEST_P(VRMConnectionFrames, DataMessagesByVersionAndCompression)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor;
        bool m_bCompress;
        size_t m_nSize;
        bool m_bRandom = false;
    };
    const TCase cases[] = {
        {2016, 1, false, 1024},      {2016, 1, true, 1024},       {2004, 4, false, 1024},
        {2004, 4, false, 3},         {2005, 1, false, 7},         {2004, 4, true, 1024},
        {2016, 1, true, 1024, true}, {2004, 4, true, 1024, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + (c.m_bCompress ? " compressed " : " raw ") +
                     std::to_string(c.m_nSize) + (c.m_bRandom ? " random" : ""));
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        std::string data = Pattern(c.m_nSize);
        if (c.m_bRandom)
            Scramble(data, data.size(), 7);
        const bool packed = c.m_bCompress && !c.m_bRandom;
        peer.PresentVersion(c.m_nMajor, c.m_nMinor, 0)
            .ExpectHello("127.0.0.1")
            .ExpectData(3, 40,
                        [&](const std::string& body, std::string& why)
                        {
                            CPeerReader in(body);
                            bool compressed = false;
                            const std::string block = in.Block(&compressed);
                            why = "block differs";
                            return block == data && compressed == packed && in.AtEnd() &&
                                   (packed || body.size() + 8 == c.m_nSize + 10);
                        });
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(m_bReadAhead);
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, 0, 0);
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
        auto stream = StreamOf(data);
        EXPECT_EQ(target->SendDataMsg(40, stream.get(), 1024, c.m_bCompress), c.m_nSize);
        auto empty = StreamOf("");
        EXPECT_EQ(target->SendDataMsg(40, empty.get(), 1024, c.m_bCompress), 0u);
        proxy->PumpUntil([&] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// After a block that did not shrink, a stream's next fifteen go raw without an attempt and the
// sixteenth is tried again; another stream is tried from its first block. Every block arrives
// whole, marked as it went.
TEST_P(VRMConnectionFrames, BlocksAfterOneThatDidNotShrinkGoRaw)
{
    CPeerScript peer;
    VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
    std::string data = Pattern(20 * 1024);
    Scramble(data, 1024, 7);
    const std::string other = Pattern(1024);
    peer.PresentVersion(2016, 1, 0).ExpectHello("127.0.0.1");
    for (size_t block = 0; block <= 20; ++block)
        peer.ExpectData(3, 40,
                        [&, block](const std::string& body, std::string& why)
                        {
                            CPeerReader in(body);
                            bool compressed = false;
                            const std::string got = in.Block(&compressed);
                            why = "block " + std::to_string(block);
                            const std::string want =
                                block < 20 ? data.substr(block * 1024, 1024) : other;
                            return got == want && compressed == (block >= 16) && in.AtEnd();
                        });
    peer.Start();
    ASSERT_TRUE(proxy->Connect());
    proxy->Impl()->SetReadAhead(m_bReadAhead);
    proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
    VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
    auto stream = StreamOf(data);
    for (int block = 0; block < 20; ++block)
        EXPECT_EQ(target->SendDataMsg(40, stream.get(), 1024, true), 1024u);
    auto next = StreamOf(other);
    EXPECT_EQ(target->SendDataMsg(40, next.get(), 1024, true), 1024u);
    proxy->PumpUntil([&] { return !peer.IsRunning(); });
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    proxy->DropConnection();
}

// A retry that does not shrink either doubles the run of raw blocks: blocks 0 and 16 are
// tried and do not shrink, 17-47 go raw, 48 is tried again and shrinks, and from there on every
// block is tried and shrinks. Every block arrives whole, marked as it went.
TEST_P(VRMConnectionFrames, RawRunsDoubleWhileRetriesDoNotShrink)
{
    CPeerScript peer;
    VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
    constexpr size_t kBlocks = 52;
    std::string data = Pattern(kBlocks * 1024);
    Scramble(data, 17 * 1024, 11);
    peer.PresentVersion(2016, 1, 0).ExpectHello("127.0.0.1");
    for (size_t block = 0; block < kBlocks; ++block)
        peer.ExpectData(3, 40,
                        [&, block](const std::string& body, std::string& why)
                        {
                            CPeerReader in(body);
                            bool compressed = false;
                            const std::string got = in.Block(&compressed);
                            why = "block " + std::to_string(block);
                            return got == data.substr(block * 1024, 1024) &&
                                   compressed == (block >= 48) && in.AtEnd();
                        });
    peer.Start();
    ASSERT_TRUE(proxy->Connect());
    proxy->Impl()->SetReadAhead(m_bReadAhead);
    proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
    VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
    auto stream = StreamOf(data);
    for (size_t block = 0; block < kBlocks; ++block)
        EXPECT_EQ(target->SendDataMsg(40, stream.get(), 1024, true), 1024u);
    proxy->PumpUntil([&] { return !peer.IsRunning(); });
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    proxy->DropConnection();
}

// Data messages queued in runs (SendDataMsgs) are the frames the same stream gives one message
// at a time: the same bodies in the same order, raw or compressed alike, checksummed for the
// old servers. A run holds at most the messages asked for, each run's count and bytes agree
// with what arrived, and the end of the stream is a run of none. Nothing is sent while the
// messages are queued: a run's frames share one write area of the queue and the run ends at
// the frame that brings the queue to 256 KiB, after which each run is one frame and the queue
// grows past its first 512 KiB. A first message of a few bytes moves the frames' edges to
// each side of those marks.
TEST_P(VRMConnectionFrames, RunsOfDataMessagesAreTheMessagesOneByOne)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor;
        bool m_bCompress;
        size_t m_nSize;
        size_t m_nRandom; // leading bytes made random
        unsigned int m_nMost;
        size_t m_nLead = 0; // bytes of a first message of its own, before the runs
    };
    const TCase cases[] = {
        {2016, 1, true, 0, 0, 64},
        {2016, 1, true, 1, 0, 64},
        {2016, 1, true, 1024, 0, 1},
        {2016, 1, false, 1025, 0, 64},
        {2016, 1, true, 70 * 1024 + 5, 20 * 1024, 64},
        {2016, 1, true, 70 * 1024 + 5, 70 * 1024 + 5, 7},
        {2004, 4, false, 9 * 1024 + 100, 0, 4},
        {2004, 4, true, 9 * 1024 + 100, 3 * 1024, 64},
        // After a first frame of 12 + 24 bytes, 253 frames of 1036 bytes end at 256 KiB.
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 64, 0},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 64, 1},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 64, 23},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 64, 24},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 64, 25},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 63, 25},
        {2016, 1, false, 1200 * 1024, 1200 * 1024, 5, 1023},
        {2016, 1, true, 1200 * 1024 + 7, 600 * 1024, 64, 600},
        {2016, 1, true, 1200 * 1024 + 7, 1200 * 1024 + 7, 3, 11},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + (c.m_bCompress ? " compressed " : " raw ") +
                     std::to_string(c.m_nSize) + " random " + std::to_string(c.m_nRandom) +
                     " most " + std::to_string(c.m_nMost) + " lead " + std::to_string(c.m_nLead));
        std::string data = Pattern(c.m_nSize);
        Scramble(data, c.m_nRandom, 5);
        const size_t blocks = (c.m_nLead > 0 ? 1 : 0) + (c.m_nSize - c.m_nLead + 1023) / 1024;
        std::vector<std::string> bodies[2];
        for (int runs = 0; runs < 2; ++runs)
        {
            CPeerScript peer;
            VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
            peer.PresentVersion(c.m_nMajor, c.m_nMinor, 0).ExpectHello("127.0.0.1");
            std::vector<std::string>& got = bodies[runs];
            ExpectDataBodies(peer, blocks, got);
            peer.Start();
            ASSERT_TRUE(proxy->Connect());
            proxy->Impl()->SetReadAhead(m_bReadAhead);
            proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, 0, 0);
            VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
            auto stream = StreamOf(data);
            size_t messages = 0;
            uint64_t bytes = 0;
            if (c.m_nLead > 0)
            {
                bytes += target->SendDataMsg(40, stream.get(), c.m_nLead, c.m_bCompress);
                ++messages;
            }
            if (runs == 0)
            {
                while (const uint64_t n =
                           target->SendDataMsg(40, stream.get(), 1024, c.m_bCompress))
                {
                    bytes += n;
                    ++messages;
                }
            }
            else
            {
                for (;;)
                {
                    unsigned int count = 99;
                    const uint64_t n = target->SendDataMsgs(40, stream.get(), 1024, c.m_bCompress,
                                                            c.m_nMost, count);
                    EXPECT_LE(count, c.m_nMost);
                    EXPECT_EQ(n == 0, count == 0);
                    EXPECT_LE(n, uint64_t{count} * 1024);
                    EXPECT_GT(n + 1024, uint64_t{count} * 1024);
                    if (n == 0)
                        break;
                    bytes += n;
                    messages += count;
                }
            }
            EXPECT_EQ(blocks, messages);
            EXPECT_EQ(c.m_nSize, bytes);
            proxy->PumpUntil([&] { return !peer.IsRunning(); });
            EXPECT_TRUE(peer.Finish()) << peer.Transcript();
            proxy->DropConnection();
        }
        ASSERT_EQ(blocks, bodies[0].size());
        EXPECT_TRUE(bodies[0] == bodies[1]);
        std::string rebuilt;
        for (const std::string& body : bodies[1])
            rebuilt += CPeerReader(body).Block();
        EXPECT_TRUE(rebuilt == data);
    }
}

// With nothing queued, data messages go from the stream's own bytes to the socket in gathered
// writes; they are the frames the same stream gives one message at a time, whatever the
// socket takes of each write. A peer that stops reading until the client has offered 12 MiB
// fills the socket, so that writes end inside a header and inside a block and the rest goes
// through the queue; blocks that shrink (from m_nPacked on) go through the queue compressed
// between them; a file hashed ahead, read in 256 KiB blocks on a thread of its own, still
// gives the digest of exactly what went, and so does a file cut while it is sent. A stream
// over memory, whose pieces are one message each, goes through the queue alone.
TEST_P(VRMConnectionFrames, DataWrittenStraightIsTheDataQueued)
{
    struct TCase
    {
        size_t m_nSize;
        size_t m_nPacked;  // blocks from this byte on shrink; m_nSize: none do
        bool m_bFile;      // a file hashed ahead, else a stream over memory
        bool m_bPause;     // the peer reads only once everything was offered
        size_t m_nCut = 0; // the file cut to this many bytes once a quarter went; 0: never
    };
    const TCase cases[] = {
        {(12u << 20) + 5, (12u << 20) + 5, true, true},
        {(3u << 20) + 100, (2u << 20), true, false},
        {(3u << 20) + 100, 1u << 20, false, true},
        {(4u << 20) + 77, (4u << 20) + 77, true, false},
        {(4u << 20) + 77, (4u << 20) + 77, true, false, (7u << 19) + 1000},
    };
    CTempDir dir;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nSize) + " packed from " + std::to_string(c.m_nPacked) +
                     (c.m_bFile ? " file" : " memory") + (c.m_bPause ? " paused" : "") + " cut " +
                     std::to_string(c.m_nCut));
        std::string data = Pattern(c.m_nSize);
        Scramble(data, c.m_nPacked, 7);
        const size_t length = c.m_nCut > 0 ? c.m_nCut : c.m_nSize;
        const size_t blocks = (length + 1023) / 1024;
        std::vector<std::string> bodies[2];
        VCM::TSHA1Digest digest{};
        for (int runs = 0; runs < 2; ++runs)
        {
            CPeerScript peer;
            VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
            peer.PresentVersion(2016, 1, 0).ExpectHello("127.0.0.1");
            if (c.m_bPause)
                peer.WaitForTest(1);
            std::vector<std::string>& got = bodies[runs];
            ExpectDataBodies(peer, blocks, got);
            peer.Start();
            ASSERT_TRUE(proxy->Connect());
            proxy->Impl()->SetReadAhead(m_bReadAhead);
            proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
            VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
            // The first run sends one message at a time into the queue, the second in runs.
            std::unique_ptr<VFH::CReadStream> stream;
            const std::string path = dir.WriteFile("content", data);
            if (c.m_bFile)
            {
                auto file = std::make_unique<VFH::CFileReadStream>();
                file->Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), 0);
                file->SetCalcHash(true);
                file->SetHashInBackground(true);
                file->SetHashAhead(true);
                stream = std::move(file);
            }
            else
                stream = StreamOf(data);
            size_t messages = 0;
            uint64_t bytes = 0;
            bool cut = false;
            for (;;)
            {
                if (c.m_nCut > 0 && !cut && bytes >= c.m_nSize / 4)
                {
                    // Beyond what the reads ahead may hold by now (five blocks), so that the
                    // cut is met.
                    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.m_nCut)), 0);
                    cut = true;
                }
                unsigned int count = 0;
                const uint64_t n =
                    runs == 0 ? target->SendDataMsg(40, stream.get(), 1024, true)
                              : target->SendDataMsgs(40, stream.get(), 1024, true, 256, count);
                if (runs == 0)
                    count = n > 0 ? 1 : 0;
                EXPECT_EQ(n == 0, count == 0);
                if (n == 0)
                    break;
                bytes += n;
                messages += count;
                // Now and then a pump, as the connection's own flushes would come between.
                if (!c.m_bPause && messages % 97 == 0)
                    proxy->Impl()->FlushWritesToPeer();
            }
            EXPECT_EQ(blocks, messages);
            EXPECT_EQ(length, bytes);
            if (c.m_bFile)
            {
                VCM::CSHA1Digest expected;
                expected.Update(data.data(), static_cast<unsigned long>(length));
                EXPECT_TRUE(stream->GetHash() == expected.GetDigest());
                digest = stream->GetHash();
            }
            if (c.m_bPause)
                peer.Release(1);
            proxy->PumpUntil([&] { return !peer.IsRunning(); });
            EXPECT_TRUE(peer.Finish()) << peer.Transcript();
            proxy->DropConnection();
        }
        ASSERT_EQ(blocks, bodies[0].size());
        ASSERT_EQ(blocks, bodies[1].size());
        size_t differ = 0;
        while (differ < blocks && bodies[0][differ] == bodies[1][differ])
            ++differ;
        EXPECT_EQ(differ, blocks) << "the first block that differs";
        std::string rebuilt;
        for (const std::string& body : bodies[1])
            rebuilt += CPeerReader(body).Block();
        EXPECT_TRUE(rebuilt == data.substr(0, length));
    }
}

// A stream of 2500 bytes goes as 1024, 1024 and 452 bytes and nothing more; Snappy-compressed
// blocks from server 2012.2 on.
TEST_P(VRMConnectionFrames, StreamSentInChunks)
{
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "2012.2" : "2012.1");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        const std::string data = Pattern(2500);
        peer.ExpectHello("127.0.0.1");
        for (size_t from : {0, 1024, 2048})
            peer.ExpectOneWay(4, 12,
                              [=](const std::string& body, std::string& why)
                              {
                                  CPeerReader in(body);
                                  bool packed = false;
                                  const std::string block = in.Block(&packed);
                                  why = "chunk at " + std::to_string(from);
                                  return block == data.substr(from, 1024) && packed == compressed;
                              });
        peer.StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(m_bReadAhead);
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2012, compressed ? 2 : 1, 0, 0);
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 4));
        auto stream = StreamOf(data);
        target->SendStreamMsg(12, stream.get());
        auto empty = StreamOf("");
        target->SendStreamMsg(12, empty.get());
        proxy->PumpUntil([&] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Two messages for a target whose handler waits on another object's call are held back and
// delivered in order after the handler returns; the other object's reply and a third
// object's message go through at once.
TEST_P(VRMConnectionFrames, BusyTargetMessagesWaitInOrder)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(10, 1, "start")
        .ExpectCall(11, 50)
        .Send(10, 2, "first")
        .Send(10, 3, "second")
        .Send(12, 4, "other")
        .Reply(0, "done");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> busy = AddProbe(10);
    VCM::TObjectInvokeRef<CProbeTarget> callee = AddProbe(11);
    VCM::TObjectInvokeRef<CProbeTarget> other = AddProbe(12);
    std::vector<std::string> order;
    int result = -1;
    size_t otherSeenDuringCall = 0;
    busy->m_fnOnMessage = [&](VCM::CBuffer& msg)
    {
        order.push_back(BodyOf(msg));
        if (msg.GetMsgCode() != 1)
            return;
        VCM::CBuffer call;
        VCM::CBuffer& reply = callee->MethodCall(50, call);
        unsigned char byte = 9;
        reply.Get(byte);
        result = byte;
        otherSeenDuringCall = other->m_aReceived.size();
        EXPECT_EQ(busy->m_aReceived.size(), 1u);
    };
    ASSERT_TRUE(Pump([&] { return busy->m_aReceived.size() == 3; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(otherSeenDuringCall, 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"start", "first", "second"}));
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A handler may call its own object: the reply completes the call at once although the
// target is busy (it used to wait for the time-out).
TEST_P(VRMConnectionFrames, CallFromInsideOwnHandlerCompletes)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(20, 1, "go")
        .ExpectCall(20, 60)
        .Send(20, 2, "meanwhile")
        .Reply(0, "ok");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(20);
    std::string replyBody;
    target->m_fnOnMessage = [&](VCM::CBuffer& msg)
    {
        if (msg.GetMsgCode() != 1)
            return;
        VCM::CBuffer call;
        VCM::CBuffer& reply = target->MethodCall(60, call);
        replyBody = BodyOf(reply);
        EXPECT_EQ(target->m_aReceived.size(), 1u);
    };
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 2; }));
    EXPECT_EQ(replyBody, std::string("\0ok", 3));
    EXPECT_EQ(target->m_aReceived[1].second, "meanwhile");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A handler's exception is shown, takes the proxy offline and drops the connection; the pump
// that dispatched it sees the exception.
TEST_P(VRMConnectionFrames, HandlerExceptionDropsTheConnection)
{
    m_oPeer.ExpectHello("127.0.0.1").Send(30, 1, "boom");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(30);
    target->m_fnOnMessage = [](VCM::CBuffer&) { throw VRM::EServerDisconnected(); };
    VCM::TObjectInvokeRef<VRM::CConnectionImpl> connection(Conn());
    bool thrown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!thrown && std::chrono::steady_clock::now() < end)
    {
        try
        {
            connection->ProcessMsgs();
        }
        catch (EBaseException&)
        {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(m_pProxy->m_nOffline, 1);
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Handled exception during message dispatch (Connection to server lost)"));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Read-ahead alone ---------------------------------------------------------------------------

class VRMReadAhead : public CPeerTest
{
protected:
    void SetUp() override
    {
        CPeerTest::SetUp();
        m_bReadAhead = true;
    }
    // Runs step on another thread and tells whether it returned within a minute; a step
    // that hangs is left behind and the test fails instead of hanging.
    static bool Returns(const std::function<void()>& step)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread([step, done] { step(), done->set_value(); }).detach();
        return finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
};

// Frames of every size (inline, buffered, received into their storage, larger than that),
// far more than the thread lets wait, sent while nothing is pumped: the thread waits for room
// and every frame reaches its target whole and in order once the pumps take them.
TEST_F(VRMReadAhead, AThreadAheadOfThePumpsWaitsForRoomAndLosesNothing)
{
    const size_t sizes[] = {1, 100, 16384, 70000, 1536 * 1024, 300000, 5000};
    std::vector<std::string> bodies;
    std::string all;
    for (int round = 0; round < 5; ++round)
        for (size_t n : sizes)
        {
            bodies.push_back(Pattern(n + round) + std::to_string(bodies.size()));
            all += EncodePeerOneWay(9, 4, bodies.back(), TPeerChecksum::ZERO);
        }
    ASSERT_GT(all.size(), 2 * VRM::CConnectBase::kReadAheadBytes);
    m_oPeer.ExpectHello("127.0.0.1").WaitForTest(1).SendRaw(all, {7, 70000, 3000000});
    StartAndConnect();
    ASSERT_TRUE(Conn()->IsReadingAhead());
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    Conn()->FlushWritesToPeer(); // the hello
    m_oPeer.Release(1);
    // The thread reads ahead until the pumps are behind by the bound.
    ASSERT_TRUE(WaitOffThread([&] { return Conn()->GetReadAheadState().m_bWaitingForRoom; }));
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == bodies.size(); }, 60000));
    for (size_t i = 0; i < bodies.size(); ++i)
        ASSERT_EQ(target->m_aReceived[i].second, bodies[i]) << "frame " << i;
    EXPECT_TRUE(Conn()->IsReadingAhead());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Frames the thread cut before it was switched off reach their targets before anything read
// after it, and the pumps read on by themselves.
TEST_F(VRMReadAhead, FramesCutBeforeSwitchingOffComeFirst)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .Send(9, 1, "a")
        .Send(9, 2, Pattern(20000))
        .WaitForTest(2)
        .Send(9, 3, "c");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(9);
    Conn()->FlushWritesToPeer(); // the hello
    m_oPeer.Release(1);
    ASSERT_TRUE(WaitOffThread([&] { return Conn()->GetReadAheadState().m_nFrames == 2; }));
    Conn()->SetReadAhead(false);
    EXPECT_FALSE(Conn()->IsReadingAhead());
    m_oPeer.Release(2);
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 3; }));
    EXPECT_EQ(target->m_aReceived[0].second, "a");
    EXPECT_EQ(target->m_aReceived[1].second, Pattern(20000));
    EXPECT_EQ(target->m_aReceived[2].second, "c");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A disconnect stops the thread whether it waits for the socket or for room, and drops what
// it cut; the next pump throws.
TEST_F(VRMReadAhead, ADisconnectStopsTheThreadWhereverItWaits)
{
    for (bool full : {false, true})
    {
        SCOPED_TRACE(full ? "waiting for room" : "waiting for the socket");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        std::string all;
        if (full)
            for (int i = 0; i < 8; ++i)
                all += EncodePeerOneWay(9, 4, Pattern(1000000), TPeerChecksum::ZERO);
        peer.ExpectHello("127.0.0.1").WaitForTest(1);
        if (full)
            peer.SendRaw(all, {});
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(true);
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 9));
        proxy->Impl()->SetObjectHandleMap(9, target.GetObject());
        proxy->Impl()->FlushWritesToPeer(); // the hello
        peer.Release(1);
        // The thread waits where the case has it wait.
        VRM::CConnectionImpl* impl = proxy->Impl();
        ASSERT_TRUE(WaitOffThread(
            [&]
            {
                const VRM::CConnectBase::TReadAheadState state = impl->GetReadAheadState();
                return full ? state.m_bWaitingForRoom : state.m_nSocketWaits > 0;
            }));
        VCM::TObjectInvokeRef<VRM::CConnectionImpl> connection(proxy->Impl());
        ASSERT_TRUE(Returns([connection] { connection->Disconnect(); }));
        EXPECT_FALSE(connection->IsReadingAhead());
        EXPECT_THROW(connection->ProcessMsgs(), VRM::EServerDisconnected);
        EXPECT_TRUE(target->m_aReceived.empty());
        peer.Finish();
        proxy->DropConnection();
    }
}
