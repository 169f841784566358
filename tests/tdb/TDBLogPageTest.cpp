/*
 * Checks the 4096-byte log page at the byte level: what the writers lay down, when they report a
 * lack of room, and what the decoder and the checksum make of good, cut-off and damaged bytes.
 * Commands start at offset 6, after a four-byte checksum and a two-byte used size that marks where
 * the commands end. Tests either let the writers build a page or plant raw bytes through Crafted,
 * then read back with GetFirstCmd, GetNextCmd or DecodeCmd. Writing to a fresh page leaves its
 * checksum zero, so CalculateCRC has to run after the last change and before CheckCRC.
 */
#include "tdb/TDBLogPage.h"
#include "tdb/TDBError.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::TDB;
using TARNIX::VCM::CDataBuffer;
using TARNIX::VCM::CString;

namespace
{

CDataBuffer Bytes(const std::string& text)
{
    CDataBuffer buffer;
    buffer.AppendData(text.data(), text.size());
    return buffer;
}

std::string Str(const CDataBuffer& buffer)
{
    // Takes the length from the buffer instead of looking for a terminator, so zero bytes inside
    // keys and records take part in the comparison.
    return std::string(buffer.GetBuffer(), buffer.GetLength());
}

std::string Utf8(const CString& text)
{
    // The converted text is a temporary that lives until the end of the full expression, long
    // enough to be copied. The copy stops at the first zero byte, so this helper suits names and
    // paths but not binary fields.
    return std::string(text.utf8_str().data());
}

// A page as read from disk: the given command bytes, a used size covering them (or the given
// one) and a correct checksum.
CLogPage Crafted(const std::vector<unsigned char>& commands, int used = -1)
{
    CLogPage page;
    unsigned char* b = page.GetBuffer();
    std::memcpy(b + 6, commands.data(), commands.size());
    const unsigned n =
        used < 0 ? static_cast<unsigned>(6 + commands.size()) : static_cast<unsigned>(used);
    // The used size is stored high byte first: 5000 is 0x1388 and becomes 0x13, 0x88. It must be
    // in place before the sum is taken, because the summed range starts at byte 4.
    b[4] = static_cast<unsigned char>(n >> 8);
    b[5] = static_cast<unsigned char>(n);
    // 4092 is the page size less the four checksum bytes, which cannot be part of their own sum.
    // The unused tail of the page is summed as well.
    const uint32_t sum = static_cast<uint32_t>(adler32(1L, b + 4, 4092));
    for (int i = 0; i < 4; ++i)
    {
        // The shifts run 24, 16, 8, 0, so the checksum too is stored high byte first.
        b[i] = static_cast<unsigned char>(sum >> (24 - 8 * i));
    }
    // The sum is right by construction, so the result hinges on the used size alone. A caller may
    // pass one outside 6..4096 on purpose and then expects the check to fail.
    EXPECT_EQ(page.CheckCRC(), n >= 6 && n <= 4096);
    return page;
}

// Fills a fresh page with one chunk command so that the used size becomes exactly used.
void FillTo(CLogPage& page, unsigned used)
{
    // A chunk command costs 11 bytes besides its data: code 1, transaction 4, handle 4, length 2.
    // For a used size of 4091 the filler is 4074 bytes, and 6 + 11 + 4074 = 4091.
    const std::string filler(used - 6 - 11, 'f');
    // A failing ASSERT returns from this helper only; the calling test carries on with a page that
    // is not filled as asked.
    ASSERT_TRUE(page.WriteBinData(1, 1, reinterpret_cast<const unsigned char*>(filler.data()),
                                  filler.size()));
    ASSERT_EQ(page.GetUsed(), used);
}

// One command as the model of the log-page test keeps it.
struct TModelCmd
{
    TCommand code;
    unsigned txn;
    unsigned long long number; // page, large-object page, image position or handle
    std::string first;         // path, table name or chunk
    std::string second;        // second path or key
    std::string record;        // full record of a table operation
};

} // namespace

TEST(CLogPageTest, RoomRulesAtTheEndOfAPage)
{
    // The cases come in pairs: the last used size at which a command still fits, then one byte
    // more. A begin command takes 5 bytes, so 4091 + 5 = 4096 fits and 4092 does not. The table
    // operation takes code 1, transaction 4, name 1 + 1, flag 1, key 1 + 1 and record 4 + 5, which
    // is 19, hence 4077. The continuation starts at byte 3 of six, so it carries three bytes
    // behind a three-byte head and fits at 4090.
    struct
    {
        unsigned used;
        std::function<bool(CLogPage&)> write;
        bool fits;
    } cases[] = {
        {4091, [](CLogPage& p) { return p.WriteTxnCmd(cmdTxnBegin, 1, nullptr); }, true},
        {4092, [](CLogPage& p) { return p.WriteTxnCmd(cmdTxnBegin, 1, nullptr); }, false},
        {4087, [](CLogPage& p) { return p.WritePageCmd(cmdAllocPage, 1, 9); }, true},
        {4088, [](CLogPage& p) { return p.WritePageCmd(cmdAllocPage, 1, 9); }, false},
        {4083, [](CLogPage& p) { return p.WriteBinPageCmd(cmdFreedBinaryPage, 1, 9); }, true},
        {4084, [](CLogPage& p) { return p.WriteBinPageCmd(cmdFreedBinaryPage, 1, 9); }, false},
        {4075, [](CLogPage& p) { return p.WriteDataCmd(cmdDataPage, 1, 9, 4096, 7); }, true},
        {4076, [](CLogPage& p) { return p.WriteDataCmd(cmdDataPage, 1, 9, 4096, 7); }, false},
        {4087, [](CLogPage& p) { return p.WriteEndBinData(1, 2); }, true},
        {4088, [](CLogPage& p) { return p.WriteEndBinData(1, 2); }, false},
        {4083, [](CLogPage& p) { return p.WriteFileCmd(cmdFileRename, 1, L"ab", L"cd"); }, true},
        {4084, [](CLogPage& p) { return p.WriteFileCmd(cmdFileRename, 1, L"ab", L"cd"); }, false},
        {4071, [](CLogPage& p) { return p.WriteBeginBinData(1, L"tab", 1, 2, 3, 4); }, true},
        {4072, [](CLogPage& p) { return p.WriteBeginBinData(1, L"tab", 1, 2, 3, 4); }, false},
        {4077,
         [](CLogPage& p)
         { return p.WriteCmd(1, L"t", cmdAddRecord, false, Bytes("k"), Bytes("rrrrr")); },
         true},
        {4078,
         [](CLogPage& p)
         { return p.WriteCmd(1, L"t", cmdAddRecord, false, Bytes("k"), Bytes("rrrrr")); },
         false},
        {4090, [](CLogPage& p) { return p.WriteCmdContinuation(Bytes("abcdef"), 3); }, true},
        {4091, [](CLogPage& p) { return p.WriteCmdContinuation(Bytes("abcdef"), 3); }, false},
    };
    for (const auto& c : cases)
    {
        CLogPage page;
        FillTo(page, c.used);
        const CLogPage before = page;
        EXPECT_EQ(c.write(page), c.fits) << c.used;
        if (c.fits)
        {
            // Ending at exactly 4096 proves the size of the command as well as the fact that it
            // fitted.
            EXPECT_EQ(page.GetUsed(), 4096) << c.used;
        }
        else
        {
            // A refused write must leave the whole buffer untouched, not just the used size.
            // Callers answer false by repeating the command on a new page, and half a command left
            // behind would spoil the old one.
            EXPECT_EQ(std::memcmp(page.GetBuffer(), before.GetBuffer(), CLogPage::kBufferSize), 0);
            EXPECT_EQ(page.GetUsed(), c.used);
        }
    }
    CLogPage page;
    // An empty page offers 4096 - 6 = 4090 bytes.
    EXPECT_TRUE(page.CanAddDataOfSize(4090));
    EXPECT_FALSE(page.CanAddDataOfSize(4091));
    unsigned short offset = 0;
    ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 7, &offset));
    // The reported offset is where the command's code byte lies, which is what ChangeLogCmdAtPos
    // needs later. The first command sits right after the header and the second five bytes on.
    EXPECT_EQ(offset, 6);
    ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 8, &offset));
    EXPECT_EQ(offset, 11);
}

TEST(CLogPageTest, CommandBytesAreBigEndianAsLaidOut)
{
    CLogPage page;
    ASSERT_TRUE(
        page.WriteDataCmd(cmdDataPage, 0x01020304, 0x0A0B0C0D, 0x1122334455667788ULL, 0xCAFEBABE));
    // The name is two characters but three bytes in UTF-8, so its length byte below is 3: lengths
    // count encoded bytes.
    ASSERT_TRUE(page.WriteCmd(5, L"t\u00e9", cmdUpdateRecord, true, Bytes("key"), Bytes("rec")));
    // The first 21 bytes are the data page command: code, transaction, page, eight-byte image
    // position and image checksum. From 18 on comes the update: transaction 5, name with a
    // one-byte length, flag 1, key with a one-byte length, and record with a four-byte length. A
    // change to this sequence makes pages already written unreadable.
    const std::vector<unsigned char> expected = {
        10,   1,    2,    3,    4,    0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x22, 0x33, 0x44, 0x55,
        0x66, 0x77, 0x88, 0xCA, 0xFE, 0xBA, 0xBE, 18,   0,    0,    0,    5,    3,    't',
        0xC3, 0xA9, 1,    3,    'k',  'e',  'y',  0,    0,    0,    3,    'r',  'e',  'c'};
    EXPECT_EQ(std::vector<unsigned char>(page.GetBuffer() + 6, page.GetBuffer() + page.GetUsed()),
              expected);

    // The checksum covers the used size and bytes 4..4095; a copy checks the same.
    EXPECT_TRUE(page.HasZeroCRC());
    page.CalculateCRC();
    EXPECT_FALSE(page.HasZeroCRC());
    EXPECT_EQ(page.GetBuffer()[4] * 256 + page.GetBuffer()[5], page.GetUsed());
    CLogPage copy = page;
    copy.CalculateCRC();
    EXPECT_EQ(std::memcmp(copy.GetBuffer(), page.GetBuffer(), 4), 0);
    EXPECT_TRUE(copy.CheckCRC());
    // Byte 4000 lies far beyond the used size of 48, yet flipping one bit there must fail the
    // check, because the sum runs to the end of the page.
    copy.GetBuffer()[4000] ^= 1;
    EXPECT_FALSE(copy.CheckCRC());
    page.Reset();
    EXPECT_EQ(page.GetUsed(), 6);
    EXPECT_TRUE(page.HasZeroCRC());
}

TEST(CLogPageTest, BeginCommandMovesOnlyAlongItsTransitions)
{
    // Requests are applied in turn to one begin command. The way forward is begin, first
    // pre-commit, second pre-commit, commit, with no step left out. Abort is taken from begin or
    // the first pre-commit and refused from the second, and neither commit nor abort is left
    // again. A request that is not a valid step leaves the byte as it was.
    struct
    {
        std::vector<TCommand> requests;
        unsigned char result;
    } cases[] = {
        {{cmdTxnPreCommit1, cmdTxnPreCommit2, cmdTxnCommit}, cmdTxnCommit},
        {{cmdTxnPreCommit2}, cmdTxnBegin},
        {{cmdTxnCommit}, cmdTxnBegin},
        {{cmdTxnAbort, cmdTxnPreCommit1}, cmdTxnAbort},
        {{cmdTxnPreCommit1, cmdTxnAbort, cmdTxnCommit}, cmdTxnAbort},
        {{cmdTxnPreCommit1, cmdTxnPreCommit2, cmdTxnAbort}, cmdTxnPreCommit2},
        {{cmdTxnPreCommit1, cmdTxnPreCommit2, cmdTxnCommit, cmdTxnAbort}, cmdTxnCommit},
        {{cmdTxnBegin, cmdAllocPage}, cmdTxnBegin},
    };
    for (const auto& c : cases)
    {
        CLogPage page;
        unsigned short offset = 0;
        ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 3, &offset));
        for (TCommand code : c.requests)
        {
            page.ChangeLogCmdAtPos(offset, code);
        }
        EXPECT_EQ(page.GetBuffer()[offset], c.result);
    }
    // Offsets outside the commands are ignored.
    CLogPage page;
    ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 3, nullptr));
    // Byte 5 belongs to the header, and 11 is the first position after the only command. Neither
    // is the start of a command, so both requests below must change nothing.
    page.GetBuffer()[5] = 1;
    page.ChangeLogCmdAtPos(5, cmdTxnPreCommit1);
    page.ChangeLogCmdAtPos(11, cmdTxnPreCommit1);
    EXPECT_EQ(page.GetBuffer()[5], 1);
    EXPECT_EQ(page.GetBuffer()[6], cmdTxnBegin);
}

TEST(CLogPageTest, RandomCommandStreamsDecodeAsWritten)
{
    // The fixed seed gives the same engine output on each run, which helps to reproduce a failing
    // round.
    std::mt19937 random(20240611);
    auto text = [&](size_t max, bool wide)
    {
        std::string s(random() % (max + 1), 'a');
        for (char& ch : s)
        {
            ch = static_cast<char>('a' + random() % 26);
        }
        if (wide && !s.empty() && random() % 3 == 0)
        {
            // Adds five bytes for two characters, so a decoder that took characters for bytes
            // would lose its place in the page.
            s += "\xC3\xA9\xE2\x82\xAC"; // two non-ASCII characters
        }
        return s;
    };
    auto binary = [&](size_t n)
    {
        std::string s(n, '\0');
        // All byte values can occur, zero included, so keys, records and chunks must be handled by
        // length.
        for (char& ch : s)
        {
            ch = static_cast<char>(random());
        }
        return s;
    };

    for (int round = 0; round < 20; ++round)
    {
        std::vector<TModelCmd> model;
        for (int i = 0; i < 150; ++i)
        {
            const unsigned txn = static_cast<unsigned>(random());
            switch (random() % 9)
            {
            case 0:
                model.push_back({cmdTxnBegin, txn, 0, "", "", ""});
                break;
            case 1:
                model.push_back(
                    {random() % 2 ? cmdAllocPage : cmdFreedPage, txn, random(), "", "", ""});
                break;
            case 2:
                model.push_back({random() % 2 ? cmdAllocBinaryPage : cmdFreedBinaryPage, txn,
                                 (static_cast<unsigned long long>(random()) << 32) | random(), "",
                                 "", ""});
                break;
            case 3:
                // The model keeps only the image position. Page and image checksum are derived
                // from the transaction number, as txn ^ 5 and txn ^ 9, both when writing and when
                // checking.
                model.push_back({cmdDataPage, txn, 4096ULL * (random() % 1000 + 1), "", "", ""});
                break;
            case 4:
            {
                static const TCommand files[] = {cmdFileAdd,    cmdFileEdit,     cmdFileRename,
                                                 cmdFileDelete, cmdFileReadonly, cmdFileWriteable,
                                                 cmdFolderAdd,  cmdFolderDelete};
                // About half of the second paths are forced empty. Following a command with a
                // longer one, they show whether the decoder clears the field.
                model.push_back({files[random() % 8], txn, 0, text(700, true),
                                 text(random() % 2 ? 700 : 0, true), ""});
                break;
            }
            case 5:
            case 6:
            {
                static const TCommand ops[] = {cmdAddRecord, cmdUpdateRecord, cmdDeleteRecord};
                const TCommand op = ops[random() % 3];
                // A delete carries no record. Other records reach 1299 bytes, which makes 256 in
                // the command itself and five continuations: four of 256 and one of 19.
                const size_t length = op == cmdDeleteRecord ? 0 : random() % 1300;
                // For table operations the number field holds the table flag, 0 or 1.
                model.push_back(
                    {op, txn, random() % 2, text(40, true), binary(random() % 80), binary(length)});
                break;
            }
            case 7:
                model.push_back({cmdBeginBinData, txn, random(), text(30, true), "", ""});
                break;
            default:
                // Chunks stay below 3000 bytes, within the 4079 that an empty page can take. The
                // end command shares this line but writes only the transaction and the handle.
                model.push_back({random() % 2 ? cmdBinData : cmdEndBinData, txn, random(),
                                 binary(random() % 3000), "", ""});
                break;
            }
        }

        // Write, starting a new page whenever a command does not fit.
        std::vector<CLogPage> pages(1);
        // Relies on a refused write leaving the page as it was. The second attempt, on an empty
        // page, must succeed, since the model holds no command too large for one page.
        auto append = [&](const std::function<bool(CLogPage&)>& write)
        {
            if (!write(pages.back()))
            {
                pages.emplace_back();
                ASSERT_TRUE(write(pages.back()));
            }
        };
        for (const TModelCmd& m : model)
        {
            const CDataBuffer key = Bytes(m.second);
            const CDataBuffer record = Bytes(m.record);
            switch (m.code)
            {
            case cmdTxnBegin:
                append([&](CLogPage& p) { return p.WriteTxnCmd(m.code, m.txn, nullptr); });
                break;
            case cmdAllocPage:
            case cmdFreedPage:
                append([&](CLogPage& p)
                       { return p.WritePageCmd(m.code, m.txn, static_cast<unsigned>(m.number)); });
                break;
            case cmdAllocBinaryPage:
            case cmdFreedBinaryPage:
                append([&](CLogPage& p) { return p.WriteBinPageCmd(m.code, m.txn, m.number); });
                break;
            case cmdDataPage:
                append([&](CLogPage& p)
                       { return p.WriteDataCmd(m.code, m.txn, m.txn ^ 5, m.number, m.txn ^ 9); });
                break;
            case cmdAddRecord:
            case cmdUpdateRecord:
            case cmdDeleteRecord:
                append(
                    [&](CLogPage& p)
                    {
                        return p.WriteCmd(m.txn, CString::FromUTF8(m.first.c_str()), m.code,
                                          m.number != 0, key, record);
                    });
                // The command above stores the full length and the first chunk; the rest follows
                // in steps of kRecordChunk. Each continuation is appended on its own, so a record
                // may begin on one page and end on the next.
                for (size_t at = CLogPage::kRecordChunk; at < m.record.size();
                     at += CLogPage::kRecordChunk)
                {
                    append([&](CLogPage& p) { return p.WriteCmdContinuation(record, at); });
                }
                break;
            case cmdBeginBinData:
                append(
                    [&](CLogPage& p)
                    {
                        return p.WriteBeginBinData(m.txn, CString::FromUTF8(m.first.c_str()),
                                                   m.txn + 1, m.txn + 2, m.txn + 3,
                                                   static_cast<unsigned>(m.number));
                    });
                break;
            case cmdBinData:
                append(
                    [&](CLogPage& p)
                    {
                        return p.WriteBinData(
                            m.txn, static_cast<unsigned>(m.number),
                            reinterpret_cast<const unsigned char*>(m.first.data()), m.first.size());
                    });
                break;
            case cmdEndBinData:
                append([&](CLogPage& p)
                       { return p.WriteEndBinData(m.txn, static_cast<unsigned>(m.number)); });
                break;
            default:
                append(
                    [&](CLogPage& p)
                    {
                        return p.WriteFileCmd(m.code, m.txn, CString::FromUTF8(m.first.c_str()),
                                              CString::FromUTF8(m.second.c_str()));
                    });
                break;
            }
        }

        // Read back through checksummed copies, reassembling long records.
        TCommandData data;
        size_t next = 0;
        size_t pageIndex = 0;
        unsigned short offset = 0;
        bool started = false;
        // Presents all pages as one stream. GetFirstCmd has to open each page and set the offset,
        // and GetNextCmd goes on from there; when a page yields nothing more, started is cleared
        // so that the next one is opened afresh. A decoding error also looks like the end of a
        // page, and the comparison with the model brings it to light.
        auto read = [&]() -> bool
        {
            while (pageIndex < pages.size())
            {
                const CLogPage& p = pages[pageIndex];
                if (!started ? p.GetFirstCmd(offset, data) : p.GetNextCmd(offset, data))
                {
                    started = true;
                    return true;
                }
                ++pageIndex;
                started = false;
            }
            return false;
        };
        for (CLogPage& p : pages)
        {
            p.CalculateCRC();
            CLogPage disk;
            // Only the kPageSize bytes that reach the disk are carried over, so decoding has to
            // work from them alone and not from other state of the written page.
            std::memcpy(disk.GetBuffer(), p.GetBuffer(), CLogPage::kPageSize);
            ASSERT_TRUE(disk.CheckCRC());
            p = disk;
        }
        while (read())
        {
            // Guards the index below in case the pages yield more commands than were written.
            ASSERT_LT(next, model.size());
            const TModelCmd& m = model[next++];
            ASSERT_EQ(data.m_eCommand, m.code) << next;
            EXPECT_EQ(data.m_nTxnNo, m.txn);
            switch (m.code)
            {
            case cmdAllocPage:
            case cmdFreedPage:
                EXPECT_EQ(data.m_nPage, m.number);
                break;
            case cmdAllocBinaryPage:
            case cmdFreedBinaryPage:
                EXPECT_EQ(data.m_nBinaryPage, m.number);
                break;
            case cmdDataPage:
                EXPECT_EQ(data.m_nPage, m.txn ^ 5);
                EXPECT_EQ(data.m_nImagePos, m.number);
                EXPECT_EQ(data.m_nImageChecksum, m.txn ^ 9);
                break;
            case cmdAddRecord:
            case cmdUpdateRecord:
            case cmdDeleteRecord:
            {
                EXPECT_EQ(Utf8(data.m_strTable), m.first);
                EXPECT_EQ(Str(data.m_bufKey), m.second);
                EXPECT_EQ(data.m_bTableFlag, m.number != 0);
                // The buffer has the full declared length from the first command on, although only
                // the first chunk came with it. For a record of 600 bytes the length is 600, and
                // just 256 of them are compared so far.
                ASSERT_EQ(data.m_bufRecord.GetLength(), m.record.size());
                std::string record =
                    Str(data.m_bufRecord)
                        .substr(0, std::min(m.record.size(), CLogPage::kRecordChunk));
                while (record.size() < m.record.size())
                {
                    const uint32_t txn = data.m_nTxnNo;
                    // Continuations are consumed here, directly after their record, so the outer
                    // loop and the model index never meet one.
                    ASSERT_TRUE(read());
                    ASSERT_EQ(data.m_eCommand, cmdContinuation);
                    EXPECT_EQ(data.m_nTxnNo, txn); // continuations carry no transaction
                    EXPECT_LE(data.m_bufRecord.GetLength(), CLogPage::kRecordChunk);
                    record += Str(data.m_bufRecord);
                }
                EXPECT_EQ(record, m.record);
                break;
            }
            case cmdBeginBinData:
                EXPECT_EQ(Utf8(data.m_strTable), m.first);
                EXPECT_EQ(data.m_nFileID, m.txn + 1);
                EXPECT_EQ(data.m_nStreamID, m.txn + 2);
                EXPECT_EQ(data.m_nRevision, m.txn + 3);
                EXPECT_EQ(data.m_nStreamHandle, m.number);
                break;
            case cmdBinData:
                EXPECT_EQ(data.m_nStreamHandle, m.number);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.m_binData.GetData()),
                                      data.m_binData.GetSize()),
                          m.first);
                break;
            case cmdEndBinData:
                EXPECT_EQ(data.m_nStreamHandle, m.number);
                break;
            case cmdTxnBegin:
                break;
            default:
                EXPECT_EQ(Utf8(data.m_strPath1), m.first);
                EXPECT_EQ(Utf8(data.m_strPath2), m.second); // an empty path is empty, not stale
                break;
            }
        }
        // Catches a stream that ended early, for which the loop above would simply stop.
        EXPECT_EQ(next, model.size());
    }
}

TEST(CLogPageTest, ContinuationsSplitLongRecords)
{
    struct
    {
        // Up to 256 bytes travel in the command itself, so 256 needs no continuation and 257 needs
        // one for a single byte. 600 splits into 256 + 256 + 88.
        size_t length;
        std::vector<size_t> pieces;
    } cases[] = {{0, {}}, {256, {}}, {257, {1}}, {600, {256, 88}}, {1024, {256, 256, 256}}};
    for (const auto& c : cases)
    {
        const CDataBuffer record = Bytes(std::string(c.length, 'r'));
        CLogPage page;
        ASSERT_TRUE(page.WriteCmd(1, L"t", cmdAddRecord, false, Bytes("k"), record));
        const unsigned char* b = page.GetBuffer();
        // The record length starts at 16: header 6, code 1, transaction 4, name length 1, name 1,
        // flag 1, key length 1, key 1.
        const size_t lengthAt = 6 + 1 + 4 + 1 + 1 + 1 + 1 + 1;
        EXPECT_EQ(
            (b[lengthAt] << 24 | b[lengthAt + 1] << 16 | b[lengthAt + 2] << 8 | b[lengthAt + 3]),
            static_cast<int>(c.length));
        // The 12 fixed bytes are code 1, transaction 4, name length 1, flag 1, key length 1 and
        // record length 4; name and key add one each.
        EXPECT_EQ(page.GetUsed(), 6 + 12 + 1 + 1 + std::min<size_t>(c.length, 256));
        std::vector<size_t> pieces;
        for (size_t at = 256; at < c.length; at += 256)
        {
            const unsigned short before = page.GetUsed();
            ASSERT_TRUE(page.WriteCmdContinuation(record, at));
            // A continuation has a head of three bytes, its code and a two-byte length; what
            // remains is the piece.
            pieces.push_back(page.GetUsed() - before - 3u);
        }
        EXPECT_EQ(pieces, c.pieces) << c.length;
    }
}

TEST(CLogPageTest, DecoderRejectsWhatDoesNotFitAndNeverKeepsStaleFields)
{
    // A command that declares more bytes than the page uses is malformed; nothing of it lands.
    struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        TDecodeResult result;
    } cases[] = {
        {"truncated txn", {1, 0, 0}, eDecodeMalformed},
        {"path past used", {11, 0, 0, 0, 1, 0, 50, 'a', 'b'}, eDecodeMalformed},
        {"second path past used", {13, 0, 0, 0, 1, 0, 1, 'a', 0, 9, 'b'}, eDecodeMalformed},
        {"name past used", {17, 0, 0, 0, 1, 200, 't'}, eDecodeMalformed},
        {"key past used", {17, 0, 0, 0, 1, 1, 't', 0, 100, 'k'}, eDecodeMalformed},
        {"record prefix short",
         {17, 0, 0, 0, 1, 1, 't', 0, 1, 'k', 0, 0, 1, 0, 'r', 'r'},
         eDecodeMalformed},
        {"record length absurd",
         {19, 0, 0, 0, 1, 1, 't', 0, 0, 0x7F, 0xFF, 0xFF, 0xFF},
         eDecodeMalformed},
        {"continuation of 0", {20, 0, 0}, eDecodeMalformed},
        {"continuation of 257", {20, 1, 1}, eDecodeMalformed},
        {"chunk past used", {22, 0, 0, 0, 1, 0, 0, 0, 2, 0x0F, 0xFF, 'x'}, eDecodeMalformed},
        {"path not UTF-8", {14, 0, 0, 0, 1, 0, 2, 0xC3, 0x28, 0, 0}, eDecodeMalformed},
        {"path with zero byte", {14, 0, 0, 0, 1, 0, 3, 'a', 0, 'b', 0, 0}, eDecodeMalformed},
        {"unknown code", {26, 0, 0, 0, 1}, eDecodeEnd},
        {"code zero", {0, 1, 1, 1}, eDecodeEnd},
    };
    for (const auto& c : cases)
    {
        const CLogPage page = Crafted(c.bytes);
        TCommandData data;
        // Marker values in several fields. Most of the malformed commands have a readable
        // transaction number, so 77 survives only if the decoder checks the whole command before
        // it stores anything.
        data.m_nTxnNo = 77;
        data.m_strPath1 = L"before";
        data.m_strTable = L"before";
        data.m_bufRecord = Bytes("before");
        unsigned short offset = 6;
        // DecodeCmd is called directly because GetFirstCmd returns a plain bool, which cannot tell
        // malformed from end.
        EXPECT_EQ(page.DecodeCmd(offset, data), c.result) << c.what;
        EXPECT_EQ(data.m_nTxnNo, 77u) << c.what;
        EXPECT_EQ(Utf8(data.m_strPath1), "before") << c.what;
        EXPECT_EQ(Utf8(data.m_strTable), "before") << c.what;
        EXPECT_EQ(Str(data.m_bufRecord), "before") << c.what;
        EXPECT_FALSE(page.GetNextCmd(offset, data)) << c.what;
    }

    // The used size bounds the decoder, not the page: a command wholly written but beyond the
    // used size is not read.
    CLogPage built;
    ASSERT_TRUE(built.WriteFileCmd(cmdFileAdd, 1, L"abc", L""));
    const std::vector<unsigned char> bytes(built.GetBuffer() + 6,
                                           built.GetBuffer() + built.GetUsed());
    // The command takes 12 bytes and ends at 18. With a used size of 17 its last byte, part of the
    // second path's length, is present on the page but out of bounds.
    const CLogPage shortened = Crafted(bytes, built.GetUsed() - 1);
    TCommandData data;
    unsigned short offset = 0;
    EXPECT_FALSE(shortened.GetFirstCmd(offset, data));
    // A used size outside 6..4096 fails the check and leaves no commands to read.
    CLogPage bad = Crafted(bytes, 5000);
    EXPECT_FALSE(bad.GetFirstCmd(offset, data));

    // Empty fields that a command carries are set empty; a long path is read whole.
    const std::string longPath(600, 'p');
    CLogPage page;
    ASSERT_TRUE(page.WriteFileCmd(cmdFileRename, 1, L"old", L"new"));
    // The path of 600 bytes also needs both bytes of its length, 0x02 and 0x58.
    ASSERT_TRUE(page.WriteFileCmd(cmdFileAdd, 2, CString::FromUTF8(longPath.c_str()), L""));
    ASSERT_TRUE(page.WriteBeginBinData(3, L"blobs", 1, 2, 3, 4));
    ASSERT_TRUE(page.WriteBeginBinData(4, L"", 1, 2, 3, 5));
    ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 9, nullptr));
    ASSERT_TRUE(page.GetFirstCmd(offset, data));
    EXPECT_EQ(Utf8(data.m_strPath2), "new");
    ASSERT_TRUE(page.GetNextCmd(offset, data));
    EXPECT_EQ(Utf8(data.m_strPath1), longPath);
    // The rename before it set this path to "new", so an empty value shows that the decoder
    // overwrote it.
    EXPECT_EQ(Utf8(data.m_strPath2), "");
    ASSERT_TRUE(page.GetNextCmd(offset, data));
    EXPECT_EQ(Utf8(data.m_strTable), "blobs");
    ASSERT_TRUE(page.GetNextCmd(offset, data));
    EXPECT_EQ(Utf8(data.m_strTable), "");
    ASSERT_TRUE(page.GetNextCmd(offset, data));
    EXPECT_EQ(data.m_nTxnNo, 9u);
    EXPECT_FALSE(page.GetNextCmd(offset, data));
}

TEST(CLogPageTest, WritersRefuseCommandsThatCanNeverFit)
{
    // One more than the 255 that a one-byte length can express; the key case below uses the same
    // limit.
    const std::string longName(256, 'n');
    // A file command with two paths costs 9 bytes besides them. Twice 2041 gives 4091, one more
    // than an empty page offers.
    const std::string paths(2041, 'p');
    // With its 11 bytes of head this chunk comes to 4091 and misses an empty page by one.
    const std::vector<unsigned char> chunk(4080, 1);
    struct
    {
        const char* what;
        std::function<bool(CLogPage&)> write;
    } cases[] = {
        {"table name",
         [&](CLogPage& p)
         {
             return p.WriteCmd(1, CString::FromUTF8(longName.c_str()), cmdAddRecord, false,
                               Bytes("k"), Bytes("r"));
         }},
        {"key",
         [&](CLogPage& p) {
             return p.WriteCmd(1, L"t", cmdAddRecord, false, Bytes(std::string(256, 'k')),
                               Bytes("r"));
         }},
        {"stream table", [&](CLogPage& p)
         { return p.WriteBeginBinData(1, CString::FromUTF8(longName.c_str()), 1, 2, 3, 4); }},
        {"paths",
         [&](CLogPage& p)
         {
             return p.WriteFileCmd(cmdFileRename, 1, CString::FromUTF8(paths.c_str()),
                                   CString::FromUTF8(paths.c_str()));
         }},
        {"chunk", [&](CLogPage& p) { return p.WriteBinData(1, 1, chunk.data(), chunk.size()); }},
    };
    for (const auto& c : cases)
    {
        CLogPage page;
        try
        {
            // Writers separate two kinds of refusal: false means no room on this page, while an
            // exception means no page could take the command. If this were false too, a caller
            // that retries on new pages would never get the command written.
            c.write(page);
            ADD_FAILURE() << c.what;
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(e.GetCode(), 1005) << c.what;
        }
        EXPECT_EQ(page.GetUsed(), 6) << c.what;
    }
    // The largest that fit an empty page are taken.
    CLogPage page;
    // 9 + 2041 + 2040 = 4090 fills the page to the last byte.
    EXPECT_TRUE(page.WriteFileCmd(cmdFileRename, 1, CString::FromUTF8(paths.c_str()),
                                  CString::FromUTF8(std::string(2040, 'q').c_str())));
    EXPECT_EQ(page.GetUsed(), 4096);
    page.Reset();
    EXPECT_TRUE(page.WriteBinData(1, 1, chunk.data(), chunk.size() - 1));
    // A text with a zero character could not be read back and is refused.
    EXPECT_THROW(CLogPage().WriteFileCmd(cmdFileAdd, 1, CString(wxString(L"a\0b", 3)), L""),
                 TARNIX::VCM::EBufferEncodingError);
}

// A begin command rewritten in place can reach the disk torn: the new code with the old checksum
// or the old code with the new one. The page reads as one of the two whole versions; any other
// damage stays damage.
TEST(CLogPageTest, TornStateChangeReadsAsTheOldOrTheNewPage)
{
    struct
    {
        TCommand from, to;
    } steps[] = {{cmdTxnBegin, cmdTxnPreCommit1},
                 {cmdTxnPreCommit1, cmdTxnPreCommit2},
                 {cmdTxnPreCommit2, cmdTxnCommit},
                 {cmdTxnBegin, cmdTxnAbort}};
    for (const auto& step : steps)
    {
        CLogPage page;
        unsigned short first = 0, second = 0;
        ASSERT_TRUE(page.WritePageCmd(cmdAllocPage, 3, 40));
        ASSERT_TRUE(page.WriteTxnCmd(cmdTxnBegin, 7, &first));
        ASSERT_TRUE(page.WriteFileCmd(cmdFileAdd, 7, CString(L"/w/a"), CString()));
        ASSERT_TRUE(page.WriteTxnCmd(step.from, 8, &second));
        ASSERT_TRUE(page.WritePageCmd(cmdFreedPage, 8, 41));
        page.CalculateCRC();
        CLogPage before = page;
        // The change is made at the offset WriteTxnCmd reported, with commands before and after
        // it, so a repair has to find the right begin command on a mixed page.
        page.ChangeLogCmdAtPos(second, step.to);
        page.CalculateCRC();
        CLogPage after = page;
        for (int keepNewSum = 0; keepNewSum < 2; ++keepNewSum)
        {
            CLogPage torn = keepNewSum ? after : before;
            // The copy keeps the checksum of one version and gets the code byte of the other.
            torn.GetBuffer()[second] = static_cast<unsigned char>(keepNewSum ? step.from : step.to);
            ASSERT_FALSE(torn.CheckCRC());
            ASSERT_TRUE(torn.RepairTornStateChange()) << step.from << "->" << step.to;
            EXPECT_TRUE(torn.CheckCRC());
            // The checksum decides which version comes back: with the new sum the page becomes the
            // new one, with the old sum the old one.
            const CLogPage& expected = keepNewSum ? after : before;
            EXPECT_EQ(0, std::memcmp(expected.GetBuffer(), torn.GetBuffer(), CLogPage::kPageSize));
        }
        // Damage elsewhere, or a jump no rewrite makes, is not mended.
        CLogPage damaged = after;
        damaged.GetBuffer()[3000] ^= 0x10;
        EXPECT_FALSE(damaged.CheckCRC());
        EXPECT_FALSE(damaged.RepairTornStateChange());
        CLogPage jumped = after;
        // Begin to commit is not a valid single step. Mending it would turn damage into a
        // committed transaction, or hide it.
        jumped.GetBuffer()[first] = cmdTxnCommit;
        EXPECT_FALSE(jumped.CheckCRC());
        EXPECT_FALSE(jumped.RepairTornStateChange());
    }
}
