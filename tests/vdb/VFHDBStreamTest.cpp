/*
 * Runs the blob read and write streams against in-memory peers that record what reaches them. It
 * covers zlib round trips and truncated blobs, the lifetime of peers and the calls allowed on a
 * closed stream, and the pools that keep inflate and deflate states for reuse.
 */
#include "VFHStreamHelpers.h"

#include "vfh/VFHZlib.h"

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

TEST(DBStream, CompressedBlobsReadBackAndCutBlobsRaise)
{
    std::string data;
    // This makes 18890 bytes, so writing in steps of 777 takes 25 calls and the compressed result
    // spans several pieces.
    for (int i = 0; i < 4000; ++i)
        data += std::to_string(i) + ",";
    TBlob blob;
    WriteBlob(data, STREAM_ZLIB, ENC_UTF8, ENC_UTF8, 777, &blob);
    EXPECT_TRUE(blob.m_bClosed);
    // The peer receives at most 256 bytes at a time, however large the caller's writes are.
    for (size_t size : blob.m_aWriteSizes)
        EXPECT_LE(size, 256u);
    for (size_t piece : {1, 100, 512})
        EXPECT_EQ(ReadBlob(blob.m_strBytes, STREAM_ZLIB, ENC_UTF8, ENC_UTF8, piece), data);
    EXPECT_EQ(ReadBlob(WriteBlob(data, 0, ENC_UTF8, ENC_UTF8), 0, ENC_UTF8, ENC_UTF8), data);
    // Every cut within the first 30 bytes is tried, then every 61st. Cut 0 shows that a blob of no
    // bytes is an error too, and the full length is never reached.
    for (size_t cut = 0; cut < blob.m_strBytes.size(); cut += (cut < 30 ? 1 : 61))
        EXPECT_THROW(ReadBlob(blob.m_strBytes.substr(0, cut), STREAM_ZLIB, ENC_UTF8, ENC_UTF8),
                     EInflateException)
            << cut;

    // Empty data still yields a complete compressed stream of 8 bytes, which is what tells it
    // apart from a blob cut to nothing.
    const std::string empty = WriteBlob("", STREAM_ZLIB, ENC_UTF8, ENC_UTF8);
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(ReadBlob(empty, STREAM_ZLIB, ENC_UTF8, ENC_UTF8), "");
}

TEST(DBStream, PeersAndOwnership)
{
    CDBReadStream reader;
    EXPECT_FALSE(reader.Open(nullptr, 0));
    EXPECT_FALSE(reader.IsOpen());

    int released = 0;
    // The stream takes over the peer and releases it on Close, which the counter confirms. The raw
    // pointer may be used only until then.
    CMemReadPeer* peer = new CMemReadPeer("abcdef", 4, &released);
    ASSERT_TRUE(reader.Open(peer, STREAM_SNAPPY));
    EXPECT_TRUE(peer->m_bSnappy);
    const void* data = nullptr;
    size_t length = 0;
    // FastRead lends the peer's current piece, here the first 4 of 6 bytes. Rewind then lets
    // ReadAll start from the beginning again.
    ASSERT_TRUE(reader.FastRead(data, length));
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), "abcd");
    reader.Rewind();
    EXPECT_EQ(ReadAll(reader), "abcdef");
    reader.Close();
    EXPECT_EQ(released, 1);

    CDBReadStream zipped;
    zipped.Open(new CMemReadPeer("x", 4), STREAM_ZLIB);
    // Stored bytes of a compressed blob are not the data itself, so there is no piece to lend.
    EXPECT_FALSE(zipped.FastRead(data, length));

    TBlob unrecorded;
    {
        // Leaving the scope without Close must not mark the blob as closed, so an abandoned write
        // stays distinguishable from a finished one.
        CDBWriteStream writer;
        writer.Open(new CMemWritePeer(unrecorded), STREAM_SNAPPY);
        writer.Write("abc", 3);
    }
    EXPECT_FALSE(unrecorded.m_bClosed);
    EXPECT_TRUE(unrecorded.m_bSnappy);

    TBlob removed, others;
    CDBWriteStream writer;
    writer.Open(new CMemWritePeer(removed), 0);
    writer.RemoveData();
    EXPECT_TRUE(removed.m_bRemoved);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.RevisionDataExists());
    // This works on a stream that is no longer open, because it brings its own peer.
    writer.RemoveRevisionData(new CMemWritePeer(others));
    EXPECT_TRUE(others.m_bAllRemoved);
    try
    {
        writer.Flush(false);
        ADD_FAILURE();
    }
    catch (const EWriteException& e)
    {
        EXPECT_EQ(e.GetErrorMessage(), L"Failed to write to file '<not open>'");
    }
}

TEST(DBStream, PoolsKeepSixteenIdleStates)
{
    // The pools outlive single streams, so they are emptied first to keep the counts independent
    // of earlier tests.
    InflateCleanup();
    DeflateCleanup();
    for (int i = 0; i < 20; ++i)
    {
        const std::string blob = WriteBlob("pool", STREAM_ZLIB, ENC_UTF8, ENC_UTF8);
        EXPECT_EQ(ReadBlob(blob, STREAM_ZLIB, ENC_UTF8, ENC_UTF8), "pool");
    }
    // Each round returns its state before the next one asks, so a single state serves all twenty.
    EXPECT_EQ(TInflateStream::GetIdleCount(), 1);
    EXPECT_EQ(TDeflateStream::GetIdleCount(), 1);

    // Twenty streams open at once hand back twenty states, of which sixteen are kept.
    std::vector<std::unique_ptr<CDBReadStream>> open;
    const std::string blob = WriteBlob("pool", STREAM_ZLIB, ENC_UTF8, ENC_UTF8);
    for (int i = 0; i < 20; ++i)
    {
        open.emplace_back(new CDBReadStream);
        open.back()->Open(new CMemReadPeer(blob, 512), STREAM_ZLIB);
        char buffer[8];
        open.back()->Read(buffer, sizeof(buffer));
    }
    open.clear();
    EXPECT_EQ(TInflateStream::GetIdleCount(), 16);
    InflateCleanup();
    DeflateCleanup();
    EXPECT_EQ(TInflateStream::GetIdleCount(), 0);
}
