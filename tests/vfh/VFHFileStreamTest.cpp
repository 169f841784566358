#include "VFHTestSupport.h"

#include "common/TestTempDir.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

VCM::CString Wide(const std::string& path)
{
    return VCM::CString(path.c_str(), wxConvLibc);
}

std::string ReadFileStream(const std::string& path, unsigned short flags, size_t step = 4096,
                           TEncoding in = ENC_UTF8, TEncoding out = ENC_UTF8)
{
    CFileReadStream stream;
    stream.Open(Wide(path).wc_str(), flags);
    stream.SetEncoding(in, out);
    std::string result;
    std::vector<char> buffer(step);
    while (size_t n = stream.Read(buffer.data(), step))
        result.append(buffer.data(), n);
    stream.Close();
    return result;
}

void WriteFileStream(const std::string& path, const std::string& data, unsigned short flags,
                     unsigned int offset = 0)
{
    CFileWriteStream stream;
    ASSERT_TRUE(stream.Open(Wide(path).wc_str(), flags, offset));
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    stream.Write(data.data(), data.size());
    stream.Close();
}

std::string Compress(const std::string& data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), 6);
    out.resize(size);
    return out;
}

// size bytes of a linear congruential sequence started at seed, each byte toByte of the
// sequence's next value.
template <typename TToByte>
std::string SequenceBytes(size_t size, uint32_t seed, TToByte toByte)
{
    std::string data(size, '\0');
    for (char& c : data)
    {
        seed = seed * 1664525u + 1013904223u;
        c = toByte(seed);
    }
    return data;
}

// Bytes of every value, carriage returns and line feeds among them, for the text modes.
char AnyByteOrLineEnd(uint32_t x)
{
    return (x >> 28) == 0 ? '\r' : (x >> 28) == 1 ? '\n' : static_cast<char>(x >> 20);
}

// Opened to be read as a submit reads: its digest made on the digest's thread, ahead.
void OpenHashedAhead(CFileReadStream& stream, const std::string& path)
{
    stream.Open(Wide(path).wc_str(), 0);
    stream.SetCalcHash(true);
    stream.SetHashInBackground(true);
    stream.SetHashAhead(true);
}

} // namespace

TEST(FileReadStream, MissingFileFailsAtFirstRead)
{
    CTempDir dir;
    CFileReadStream stream;
    EXPECT_TRUE(stream.Open(Wide(dir.Sub("none")).wc_str(), 0));
    EXPECT_TRUE(stream.IsOpen());
    char buffer[16];
    try
    {
        stream.Read(buffer, sizeof(buffer));
        ADD_FAILURE();
    }
    catch (const EReadException& e)
    {
        EXPECT_NE(e.GetErrorMessage().Find(Wide(dir.Sub("none")).wc_str()), -1);
    }
}

TEST(FileReadStream, RawChunksDigestAndLimit)
{
    CTempDir dir;
    const std::string data(5000, 'r');
    const std::string path = dir.WriteFile("five", data);
    CFileReadStream stream;
    stream.Open(Wide(path).wc_str(), 0);
    EXPECT_EQ(stream.GetLimit(), 5000u);
    char buffer[1024];
    size_t total = 0;
    while (size_t n = stream.Read(buffer, sizeof(buffer)))
    {
        total += n;
        // Measuring the size does not move the reading position.
        EXPECT_EQ(stream.GetLimit(), 5000u);
    }
    EXPECT_EQ(total, 5000u);
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0u);

    const std::string empty = dir.WriteFile("empty", "");
    CFileReadStream none;
    none.Open(Wide(empty).wc_str(), 0);
    EXPECT_EQ(none.GetLimit(), 0u);
    const VCM::TSHA1Digest& digest = none.CalculateHash();
    // The SHA-1 of no data.
    static const unsigned char s_aEmpty[20] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b,
                                               0x0d, 0x32, 0x55, 0xbf, 0xef, 0x95, 0x60,
                                               0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
    EXPECT_EQ(std::memcmp(digest.GetData(), s_aEmpty, 20), 0);
}

// Hashing beside the reader, the digest is always that of the bytes handed out, however the
// reading goes: whole files in data-message steps, a stop in the middle of a chunk, a rewind,
// text mode switched on half-way, the stream closed before the digest is asked for; and on
// each side of where a large file's first and last blocks are cut in quarters.
TEST(FileReadStream, DigestBesideTheReaderIsThatOfTheBytesHandedOut)
{
    CTempDir dir;
    const std::string data = SequenceBytes(1048576 + 777, 5, AnyByteOrLineEnd);
    enum TWay
    {
        kWhole,
        kStop,
        kRewind,
        kText,
        kClosed
    };
    const struct
    {
        size_t m_nSize;
        TWay m_eWay;
        size_t m_nAt; // where the way changes the reading
    } cases[] = {
        {0, kWhole, 0},
        {1, kWhole, 0},
        {65535, kWhole, 0},
        {65536, kWhole, 0},
        {65537, kWhole, 0},
        {200000, kStop, 70000},
        {200000, kRewind, 140000},
        {200000, kText, 65536},
        {262144, kWhole, 0},
        {262145, kWhole, 0},
        {262144 + 65535, kWhole, 0},
        {262144 + 65536, kWhole, 0},
        {262144 + 65537, kWhole, 0},
        {524287, kWhole, 0},
        {524288, kWhole, 0},
        {524289, kWhole, 0},
        {524288 + 196608, kStop, 524288 + 70000},
        {524288 + 196608, kRewind, 524288 + 140000},
        {524288 + 196608, kText, 524288 + 1000},
        {data.size(), kWhole, 0},
        {data.size(), kStop, 300000},
        {data.size(), kStop, 524288},
        {data.size(), kRewind, 400000},
        {data.size(), kText, 270000},
        {data.size(), kClosed, 0},
    };
    for (const auto& c : cases)
    {
        const std::string content = data.substr(0, c.m_nSize);
        const std::string path = dir.WriteFile("big", content);
        CFileReadStream stream;
        stream.Open(Wide(path).wc_str(), 0);
        stream.SetCalcHash(true);
        stream.SetHashInBackground(true);
        std::string out;
        char buffer[1024];
        bool changed = false;
        for (;;)
        {
            if (!changed && c.m_eWay != kWhole && c.m_eWay != kClosed && out.size() >= c.m_nAt)
            {
                changed = true;
                if (c.m_eWay == kStop)
                    break;
                if (c.m_eWay == kRewind)
                {
                    stream.Rewind();
                    out.clear();
                }
                else
                {
                    stream.SetEncoding(ENC_ISO8859, ENC_ISO8859);
                    stream.EnableTextMode();
                }
            }
            const size_t n = stream.Read(buffer, sizeof(buffer));
            if (n == 0)
                break;
            out.append(buffer, n);
        }
        if (c.m_eWay == kClosed)
            stream.Close();
        VCM::CSHA1Digest expected;
        expected.Update(out.data(), static_cast<unsigned long>(out.size()));
        EXPECT_TRUE(stream.GetHash() == expected.GetDigest()) << c.m_nSize << " way " << c.m_eWay;
        if (c.m_eWay == kText)
        {
            EXPECT_LT(out.size(), content.size()); // the line ends went through the text path
        }
        if (c.m_eWay == kWhole || c.m_eWay == kRewind || c.m_eWay == kClosed)
        {
            EXPECT_EQ(out, content) << c.m_nSize;
        }
    }
}

// Hashing ahead, as a submit reads: every chunk goes to the digest as it is read. Read raw, in
// order and to the end, the digest is that of the bytes handed out at every size around the
// block and its quarters, also when the file was cut or grew while it was read, and after a
// rewind; read any other way (stopped, text mode half-way) it is either still that digest or
// refused, never the digest of bytes not handed out.
TEST(FileReadStream, DigestAheadIsThatOfTheBytesHandedOutOrRefused)
{
    CTempDir dir;
    const std::string data = SequenceBytes((16u << 20) + 5, 9, AnyByteOrLineEnd);
    enum TWay
    {
        kWhole,
        kCut,    // cut to m_nAt + 1000 once m_nAt bytes were handed out
        kGrown,  // grown by 5000 bytes once m_nAt were handed out
        kRewind, // rewound at m_nAt and read whole
        kStop,   // stopped at m_nAt
        kText    // text mode from m_nAt on
    };
    const struct
    {
        size_t m_nSize;
        TWay m_eWay;
        size_t m_nAt;
    } cases[] = {
        {0, kWhole, 0},
        {1, kWhole, 0},
        {65535, kWhole, 0},
        {65536, kWhole, 0},
        {65537, kWhole, 0},
        {262143, kWhole, 0},
        {262144, kWhole, 0},
        {262145, kWhole, 0},
        {262144 + 65536, kWhole, 0},
        {524288 + 1, kWhole, 0},
        {16u << 20, kWhole, 0},
        {(16u << 20) + 5, kWhole, 0},
        {1u << 20, kCut, 300000},
        {1u << 20, kCut, 65536},
        {1u << 20, kGrown, 900000},
        {1u << 20, kRewind, 400000},
        {1u << 20, kStop, 300000},
        {1u << 20, kStop, 65536},
        {1u << 20, kText, 270000},
        {1u << 20, kText, 65536},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir.WriteFile("ahead", data.substr(0, c.m_nSize));
        CFileReadStream stream;
        OpenHashedAhead(stream, path);
        std::string out;
        char buffer[1024];
        bool changed = false;
        for (;;)
        {
            if (!changed && c.m_eWay != kWhole && out.size() >= c.m_nAt)
            {
                changed = true;
                if (c.m_eWay == kStop)
                    break;
                if (c.m_eWay == kCut)
                {
                    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.m_nAt + 1000)), 0);
                }
                if (c.m_eWay == kGrown)
                {
                    const int append = ::open(path.c_str(), O_WRONLY | O_APPEND);
                    ASSERT_EQ(::write(append, data.data() + c.m_nSize, 5000), 5000);
                    ::close(append);
                }
                if (c.m_eWay == kRewind)
                {
                    stream.Rewind();
                    out.clear();
                }
                if (c.m_eWay == kText)
                {
                    stream.SetEncoding(ENC_ISO8859, ENC_ISO8859);
                    stream.EnableTextMode();
                }
            }
            const size_t n = stream.Read(buffer, sizeof(buffer));
            if (n == 0)
                break;
            out.append(buffer, n);
        }
        VCM::CSHA1Digest expected;
        expected.Update(out.data(), static_cast<unsigned long>(out.size()));
        bool refused = false;
        bool same = false;
        try
        {
            same = stream.GetHash() == expected.GetDigest();
        }
        catch (const VCM::ECryptoError&)
        {
            refused = true;
        }
        EXPECT_TRUE(same || refused) << c.m_nSize << " way " << c.m_eWay;
        if (c.m_eWay == kStop || c.m_eWay == kText)
            continue;
        EXPECT_TRUE(same) << c.m_nSize << " way " << c.m_eWay;
        // A cut or a growth while reading is read as it stands when the reading gets there.
        const std::string content = c.m_eWay == kCut     ? data.substr(0, c.m_nAt + 1000)
                                    : c.m_eWay == kGrown ? data.substr(0, c.m_nSize + 5000)
                                                         : data.substr(0, c.m_nSize);
        if (c.m_eWay == kWhole || c.m_eWay == kRewind)
        {
            EXPECT_TRUE(out == content) << c.m_nSize << " way " << c.m_eWay;
        }
        else
        {
            EXPECT_TRUE(data.compare(0, out.size(), out) == 0) << c.m_nSize << " way " << c.m_eWay;
        }
    }
}

// A large file hashed ahead is read a few blocks ahead of the caller, on a thread of its own.
// Whatever the caller does in the middle (reads on to the end, reads on without the digest,
// rewinds, closes, or the file is cut while the reads are ahead), no byte is lost, repeated or
// hashed that was not handed out, and the reads hold no more than a few blocks ahead: a file
// emptied while they ran yields at most those blocks more. The same holds for a caller that
// takes the bytes where they lie (PeekRaw and SkipRaw, in pieces of one to five KiB or the
// whole view), with a copying read now and then between.
TEST(FileReadStream, ReadsAheadLoseNoByteAndHoldAFewBlocks)
{
    CTempDir dir;
    const std::string data =
        SequenceBytes((16u << 20) + 7, 5, [](uint32_t x) { return static_cast<char>(x >> 24); });
    enum TWay
    {
        kWhole,
        kUnhashed, // the digest switched off at m_nAt: read on raw, unhashed
        kRewind,   // rewound at m_nAt and read whole
        kClosed,   // closed at m_nAt
        kEmptied   // the file cut to nothing at m_nAt, once the reads had time to go ahead
    };
    const size_t block = 262144;
    const struct
    {
        size_t m_nSize;
        TWay m_eWay;
        size_t m_nAt;
    } cases[] = {
        {3 * block, kWhole, 0},
        {3 * block + 1, kWhole, 0},
        {1u << 20, kWhole, 0},
        {(4u << 20) + 7, kWhole, 0},
        {(16u << 20) + 7, kWhole, 0},
        {1u << 20, kUnhashed, block + 1024},
        {(4u << 20) + 7, kUnhashed, 2 * block},
        {(4u << 20) + 7, kUnhashed, (4u << 20) - 1024},
        {1u << 20, kRewind, block + 1024},
        {(4u << 20) + 7, kRewind, 3 * block + 5000},
        {(4u << 20) + 7, kClosed, block + 1024},
        {(16u << 20) + 7, kClosed, 8 * block},
        {(16u << 20) + 7, kEmptied, block + 1024},
        {(16u << 20) + 7, kEmptied, 20 * block},
    };
    // Each case read both ways: copied, then viewed.
    for (size_t run = 0; run < 2 * std::size(cases); ++run)
    {
        const auto& c = cases[run / 2];
        const bool viewed = run % 2 == 1;
        SCOPED_TRACE(viewed ? "viewed" : "copied");
        const std::string path = dir.WriteFile("ahead", data.substr(0, c.m_nSize));
        const std::string content = data.substr(0, c.m_nSize);
        CFileReadStream stream;
        OpenHashedAhead(stream, path);
        std::string out;
        char buffer[1024];
        bool changed = false;
        bool hashed = true;
        bool closed = false;
        unsigned int turn = 0;
        for (;;)
        {
            if (!changed && c.m_eWay != kWhole && out.size() >= c.m_nAt)
            {
                changed = true;
                if (c.m_eWay == kUnhashed)
                {
                    stream.SetCalcHash(false);
                    hashed = false;
                }
                if (c.m_eWay == kRewind)
                {
                    stream.Rewind();
                    out.clear();
                }
                if (c.m_eWay == kClosed)
                {
                    stream.Close();
                    closed = true;
                    break;
                }
                if (c.m_eWay == kEmptied)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
                }
            }
            // The change comes exactly at m_nAt.
            const size_t most = !changed && c.m_eWay != kWhole ? c.m_nAt - out.size() : ~size_t{0};
            size_t n = 0;
            if (viewed && ++turn % 7 != 0)
            {
                const void* view = nullptr;
                size_t length = 0;
                ASSERT_TRUE(stream.PeekRaw(view, length));
                n = turn % 11 == 0 ? length : std::min(length, sizeof(buffer) * (1 + turn % 5));
                n = std::min(n, most);
                out.append(static_cast<const char*>(view), n);
                stream.SkipRaw(n);
            }
            else
            {
                n = stream.Read(buffer, std::min(sizeof(buffer), most));
                out.append(buffer, n);
            }
            if (n == 0)
                break;
        }
        if (closed)
        {
            EXPECT_EQ(out.size(), c.m_nAt) << c.m_nSize << " way " << c.m_eWay;
            continue;
        }
        if (c.m_eWay == kEmptied)
        {
            EXPECT_LE(out.size(), c.m_nAt + 5 * block) << c.m_nSize;
            EXPECT_GE(out.size(), c.m_nAt) << c.m_nSize;
            EXPECT_TRUE(content.compare(0, out.size(), out) == 0) << c.m_nSize;
        }
        else
        {
            EXPECT_TRUE(out == content)
                << c.m_nSize << " way " << c.m_eWay << " read " << out.size();
        }
        if (!hashed)
            continue;
        VCM::CSHA1Digest expected;
        expected.Update(out.data(), static_cast<unsigned long>(out.size()));
        EXPECT_TRUE(stream.GetHash() == expected.GetDigest()) << c.m_nSize << " way " << c.m_eWay;
    }
}

// A read that meets the end ends the reading without more reads, and a short read that
// reaches the size the stream was told or measured is that end; whatever size it was told,
// every byte there is when it reads is read, whole chunks or not, hashed or not, in text or
// not, and again after a rewind.
TEST(FileReadStream, EndAtTheSizeSeenReadsEveryByte)
{
    CTempDir dir;
    const std::string data =
        SequenceBytes(300000 + 5, 11,
                      [](uint32_t x) {
                          return (x >> 28) == 0 ? '\n' : static_cast<char>('a' + ((x >> 20) % 26));
                      });
    enum TOpen
    {
        kPath,     // opened at the first read
        kMeasured, // the size measured before the first read
        kAdopted,  // a descriptor given with its size
        kGrown,    // the same, the file grown after its size was taken
        kShrunk    // the same, the file cut after its size was taken
    };
    enum TRead
    {
        kRaw,
        kHashed, // the digest beside the reader
        kText    // converted, which reads in the converter's chunks
    };
    const size_t sizes[] = {0,     1,      2,      4095,   65535,  65536,
                            65537, 131072, 262143, 262144, 262145, 300000};
    for (const size_t size : sizes)
        for (const TOpen way : {kPath, kMeasured, kAdopted, kGrown, kShrunk})
            for (const TRead read : {kRaw, kHashed, kText})
            {
                const std::string first = data.substr(0, size);
                const std::string path = dir.WriteFile("f", first);
                std::string content = first;
                CFileReadStream stream;
                stream.Open(Wide(path).wc_str(), 0);
                if (way == kMeasured)
                {
                    EXPECT_EQ(stream.GetLimit(), size);
                }
                if (way == kAdopted || way == kGrown || way == kShrunk)
                {
                    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    ASSERT_GE(handle, 0);
                    stream.AdoptHandle(handle, size);
                    if (way == kGrown)
                    {
                        content = data.substr(0, size + 5);
                        const int append = ::open(path.c_str(), O_WRONLY | O_APPEND);
                        ASSERT_EQ(::write(append, data.data() + size, 5), 5);
                        ::close(append);
                    }
                    else if (way == kShrunk && size > 0)
                    {
                        content = data.substr(0, size - 1);
                        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 1)), 0);
                    }
                }
                if (read == kHashed)
                {
                    stream.SetCalcHash(true);
                    stream.SetHashInBackground(true);
                }
                if (read == kText)
                {
                    stream.SetEncoding(ENC_ISO8859, ENC_ISO8859);
                    stream.EnableTextMode();
                }
                for (int pass = 0; pass < 2; ++pass)
                {
                    if (pass == 1)
                        stream.Rewind();
                    std::string out;
                    char buffer[4096];
                    while (const size_t n = stream.Read(buffer, sizeof(buffer)))
                        out.append(buffer, n);
                    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0u);
                    EXPECT_EQ(out, content)
                        << size << " open " << way << " read " << read << " pass " << pass;
                    if (read == kHashed && pass == 0)
                    {
                        VCM::CSHA1Digest expected;
                        expected.Update(content.data(), static_cast<unsigned long>(content.size()));
                        EXPECT_TRUE(stream.GetHash() == expected.GetDigest())
                            << size << " open " << way;
                    }
                }
            }
}

TEST(FileReadStream, CompressedFilesInflateAndTruncationRaises)
{
    CTempDir dir;
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += std::to_string(i * 7919) + (i % 5 ? " " : "\n");
    const std::string packed = Compress(data);
    const std::string path = dir.WriteFile("z", packed);
    EXPECT_EQ(ReadFileStream(path, STREAM_ZLIB), data);
    EXPECT_EQ(ReadFileStream(path, STREAM_ZLIB | STREAM_TEXT, 7), data);
    // Every cut of the compressed file is refused, including the empty file.
    for (size_t cut = 0; cut < packed.size(); cut += (cut < 40 ? 1 : 97))
    {
        const std::string cutPath = dir.WriteFile("cut", packed.substr(0, cut));
        EXPECT_THROW(ReadFileStream(cutPath, STREAM_ZLIB), EInflateException) << cut;
    }
    const std::string garbage = dir.WriteFile("garbage", "not compressed at all");
    EXPECT_THROW(ReadFileStream(garbage, STREAM_ZLIB), EInflateException);
}

TEST(FileReadStream, DeleteOnCloseAndMarkAfterRewind)
{
    CTempDir dir;
    const std::string read = dir.WriteFile("read", "abc");
    ReadFileStream(read, STREAM_DELETE_ON_CLOSE);
    EXPECT_NE(::access(read.c_str(), F_OK), 0);
    const std::string unread = dir.WriteFile("unread", "abc");
    {
        CFileReadStream stream;
        stream.Open(Wide(unread).wc_str(), STREAM_DELETE_ON_CLOSE);
    }
    EXPECT_NE(::access(unread.c_str(), F_OK), 0);

    const std::string marked = dir.WriteFile("marked", "\xEF\xBB\xBFhi\r\n");
    CFileReadStream stream;
    stream.Open(Wide(marked).wc_str(), STREAM_TEXT);
    stream.SetEncoding(ENC_UTF8, ENC_UTF32);
    char buffer[64];
    size_t n = stream.Read(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, n), Encode(U"hi\n", ENC_UTF32));
    stream.Rewind();
    n = stream.Read(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, n), Encode(U"hi\n", ENC_UTF32));
    VCM::CTimestamp time;
    stream.GetModificationTime(time);
    EXPECT_FALSE(time.IsZero());
}

TEST(FileWriteStream, OffsetsAndTruncation)
{
    CTempDir dir;
    const std::string path = dir.WriteFile("ten", "0123456789");
    WriteFileStream(path, "abc", STREAM_TEXT | STREAM_DISABLE_BOM);
    EXPECT_EQ(CTempDir::ReadFile(path), "abc");
    // Text written behind a kept head continues it: no byte-order mark in the middle.
    dir.WriteFile("ten", "0123456789");
    WriteFileStream(path, "WXYZ", STREAM_TEXT, 6);
    EXPECT_EQ(CTempDir::ReadFile(path), "012345WXYZ");

    dir.WriteFile("ten", "0123456789");
    WriteFileStream(path, "WXYZ", 0, 6);
    EXPECT_EQ(CTempDir::ReadFile(path), "012345WXYZ");

    dir.WriteFile("ten", "0123456789");
    WriteFileStream(path, "", 0, 4);
    EXPECT_EQ(CTempDir::ReadFile(path), "0123");

    const std::string fresh = dir.Sub("fresh");
    WriteFileStream(fresh, "new", 0);
    EXPECT_EQ(CTempDir::ReadFile(fresh), "new");
}

TEST(FileWriteStream, CompressedFilesReadBack)
{
    CTempDir dir;
    const std::string path = dir.Sub("packed");
    WriteFileStream(path, "", STREAM_ZLIB);
    EXPECT_EQ(CTempDir::ReadFile(path).size(), 8u); // a complete zlib stream of no data
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data += static_cast<char>('a' + (i * i) % 26);
    WriteFileStream(path, data, STREAM_ZLIB);
    EXPECT_EQ(ReadFileStream(path, STREAM_ZLIB), data);
}

TEST(FileWriteStream, KeepsModeAndSetsTimes)
{
    CTempDir dir;
    const std::string path = dir.WriteFile("m", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    CFileWriteStream stream;
    ASSERT_TRUE(stream.Open(Wide(path).wc_str(), 0, 0));
    stream.Write("new content", 11);
    const VCM::CTimestamp when(1262304000L, 0);
    stream.SetModificationTime(when);
    stream.Close();
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtime, 1262304000);
    EXPECT_EQ(CTempDir::ReadFile(path), "new content");

    // A file that cannot be written is refused, as before.
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    if (::geteuid() != 0)
    {
        EXPECT_FALSE(stream.Open(Wide(path).wc_str(), 0, 0));
    }
}

// A write that fails part way leaves the old file complete, not new head and old tail.
TEST(FileWriteStream, FailedWriteLeavesTheOldFile)
{
    CTempDir dir;
    const std::string old(9000, 'o');
    const std::string path = dir.WriteFile("f", old);
    {
        CFileWriteStream stream;
        ASSERT_TRUE(stream.Open(Wide(path).wc_str(), STREAM_TEXT, 0));
        stream.SetEncoding(ENC_UTF8, ENC_UTF16);
        std::string text(5000, 'n');
        text += "\xFF bad";
        EXPECT_THROW(
            {
                stream.Write(text.data(), text.size());
                stream.Close();
            },
            EConversionException);
    }
    EXPECT_EQ(CTempDir::ReadFile(path), old);
    {
        CFileWriteStream unclosed;
        ASSERT_TRUE(unclosed.Open(Wide(path).wc_str(), 0, 0));
        unclosed.Write(std::string(6000, 'p').data(), 6000);
    }
    EXPECT_EQ(CTempDir::ReadFile(path), old);
    // No temporary file is left behind.
    int entries = 0;
    if (DIR* folder = ::opendir(dir.Path().c_str()))
    {
        while (const dirent* entry = ::readdir(folder))
            entries += entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2;
        ::closedir(folder);
    }
    EXPECT_EQ(entries, 1);
}

TEST(FileWriteStream, UnterminatedKeywordIsWrittenUnchanged)
{
    CTempDir dir;
    const std::string path = dir.Sub("k");
    CFileWriteStream stream;
    ASSERT_TRUE(
        stream.Open(Wide(path).wc_str(), STREAM_TEXT | STREAM_KEYWORD | STREAM_DISABLE_BOM, 0));
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    stream.SetKeywordValues(5, VCM::CTimestamp(0L, 0), L"id");
    stream.Write("x $Revision:$ y $Revis", 22);
    stream.Close();
    EXPECT_EQ(CTempDir::ReadFile(path), "x $Revision: 5$ y $Revis");
}
