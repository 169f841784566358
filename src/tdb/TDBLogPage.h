#pragma once

#include <cstddef>
#include <cstdint>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB
{

// Log command codes: the first byte of every command on a log page.
enum TCommand : uint32_t
{
    cmdNone = 0,
    cmdTxnBegin = 1,
    cmdTxnPreCommit1 = 2,
    cmdTxnPreCommit2 = 3,
    cmdTxnCommit = 4,
    cmdTxnAbort = 5,
    cmdAllocPage = 6,
    cmdFreedPage = 7,
    cmdAllocBinaryPage = 8,
    cmdFreedBinaryPage = 9,
    cmdDataPage = 10,
    cmdFileAdd = 11,
    cmdFileEdit = 12,
    cmdFileRename = 13,
    cmdFileDelete = 14,
    cmdFileReadonly = 15,
    cmdFileWriteable = 16,
    cmdAddRecord = 17,
    cmdUpdateRecord = 18,
    cmdDeleteRecord = 19,
    cmdContinuation = 20,
    cmdBeginBinData = 21,
    cmdBinData = 22,
    cmdEndBinData = 23,
    cmdFolderAdd = 24,
    cmdFolderDelete = 25,
};

// One decoded log command. The decoder sets only the fields the command carries and leaves
// the others as they were, so one instance serves a whole scan; a field the command carries is
// always set, also when it is empty.
struct TCommandData
{
    uint32_t m_nTxnNo = 0;         // transaction number; not carried by continuations
    TCommand m_eCommand = cmdNone; // code of the command last decoded
    VCM::CString m_strTable;       // table name of 17-19 and 21
    VCM::CDataBuffer m_bufKey;     // record key of 17-19
    VCM::CDataBuffer m_bufRecord;  // 17-19: full record length, first <= 256 bytes filled;
                                   // 20: exactly the continuation bytes
    VCM::CString m_strPath1;       // first path of the file commands
    VCM::CString m_strPath2;       // second path of the file commands; empty when none
    uint32_t m_nPage = 0;          // data-file page of 6, 7 and 10
    uint64_t m_nBinaryPage = 0;    // large-object page of 8 and 9
    uint64_t m_nImagePos = 0;      // offset of the page image in the ".tpf" file (10)
    uint32_t m_nImageChecksum = 0; // adler32 of that 4096-byte image (10)
    uint32_t m_nStreamHandle = 0;  // large-object stream handle of 21-23
    uint32_t m_nFileID = 0;        // identity of the large-object stream (21)
    uint32_t m_nStreamID = 0;      // identity of the large-object stream (21)
    uint32_t m_nRevision = 0;      // identity of the large-object stream (21)
    VCM::CBinaryData m_binData;    // chunk bytes of 22
    bool m_bTableFlag = false;     // table's auto-increment option (17-19)
};

// Outcome of decoding one command.
enum TDecodeResult
{
    eDecodeOK,        // a command was decoded and the offset moved past it
    eDecodeEnd,       // no command starts here: end of the used bytes or a code outside 1..25
    eDecodeMalformed, // the command's declared lengths do not fit the used bytes, or a text
                      // is not clean UTF-8; nothing of it was stored
};

// One 4096-byte page of the write-ahead log (".tlf").
//
// Page layout (integers big-endian):
//
// | offset | size       | meaning                                                    |
// |--------|------------|------------------------------------------------------------|
// | 0      | 4          | adler32 (zlib, start value 1) of bytes 4..4095             |
// | 4      | 2          | used size, 6..4096                                         |
// | 6      | used - 6   | log commands, back to back                                 |
// | used   | 4096 - used| zero                                                       |
//
// The in-memory page carries 4 more bytes, always zero: written after the last page of the
// log, they are the end mark (a checksum word of 0 ends the log).
//
// Commands (after the one code byte; u16/u32/u64 big-endian; texts UTF-8, no terminator):
//
// | code  | name                 | fields                                         | size       |
// |-------|----------------------|------------------------------------------------|------------|
// | 1-5   | TxnBegin .. TxnAbort | txn u32                                        | 5          |
// | 6, 7  | AllocPage, FreedPage | txn u32, page u32                              | 9          |
// | 8, 9  | Alloc/FreedBinaryPage| txn u32, page u64                              | 13         |
// | 10    | DataPage             | txn u32, page u32, image pos u64, adler32 u32  | 21         |
// | 11-16,| File*, Folder*       | txn u32, len1 u16, path1, len2 u16, path2      | 9 + lens   |
// | 24, 25|                      |                                                |            |
// | 17-19 | Add/Update/Delete-   | txn u32, name len u8, name, flag u8 (0/1),     | 12 + name  |
// |       | Record               | key len u8, key, record len u32 (full length), | + key +    |
// |       |                      | first min(record len, 256) record bytes        | prefix     |
// | 20    | Continuation         | len u16 (1..256), that many record bytes       | 3 + len    |
// | 21    | BeginBinData         | txn u32, name len u8, name, file id u32,       | 22 + name  |
// |       |                      | stream id u32, revision u32, handle u32        |            |
// | 22    | BinData              | txn u32, handle u32, len u16, bytes            | 11 + len   |
// | 23    | EndBinData           | txn u32, handle u32                            | 9          |
//
// Paths of the file commands: 11 add (path, -), 12 edit (prepared copy, file replaced),
// 13 rename (old, new), 14 delete, 15 read-only, 16 writable, 24 folder add, 25 folder delete
// (path, -). A record longer than 256 bytes is followed at once by continuations of 256 bytes
// each (the last shorter), possibly spilling onto the next pages; nothing stands between.
// Codes 2 to 5 are never appended: the begin command's code byte is rewritten in place along
// 1 -> 2 or 5, 2 -> 3 or 5, 3 -> 4, so it always shows how far its transaction got.
//
// A page read from disk is valid when:
// 1. its checksum word is not 0 (0 ends the log) and equals the adler32 of bytes 4..4095;
// 2. its used size lies in 6..4096.
// A command on it is decoded only when:
// 1. its code is 1..25 (any other byte ends the page's commands without error);
// 2. every field, including the bytes its length fields declare, lies below the used size;
// 3. a continuation declares 1..256 bytes, a table operation's declared record length is at
//    most kMaxRecordLength, and a table operation carries exactly min(length, 256) bytes;
// 4. its texts are UTF-8 without zero bytes.
// A command that breaks rule 2, 3 or 4 is malformed: the decoder stores nothing of it.
//
// Writers refuse (EDatabaseError 1005) a command that could never fit an empty page or whose
// length fields cannot hold its data: a table name above 255 UTF-8 bytes, a key above 255
// bytes, a record above kMaxRecordLength, file paths above 4081 bytes together, a chunk above
// 4079 bytes. Every other write that does not fit returns false and leaves the page as it was.
class CLogPage
{
public:
    static constexpr unsigned short kPageSize = 4096;
    static constexpr unsigned short kFirstCmd = 6;         // first command offset
    static constexpr size_t kBufferSize = 4100;            // page and the 4 zero end-mark bytes
    static constexpr size_t kRecordChunk = 256;            // record bytes per command
    static constexpr size_t kMaxRecordLength = 256u << 20; // longest record the log carries

    CLogPage();
    CLogPage(const CLogPage& other) = default;
    CLogPage& operator=(const CLogPage& other) = default;

    // Appending; each returns false and changes nothing when the command does not fit.
    bool WriteTxnCmd(TCommand code, unsigned int txn, unsigned short* offset);
    bool WritePageCmd(TCommand code, unsigned int txn, unsigned int page);
    bool WriteBinPageCmd(TCommand code, unsigned int txn, unsigned long long page);
    bool WriteDataCmd(TCommand code, unsigned int txn, unsigned int page,
                      unsigned long long imagePos, unsigned int checksum);
    bool WriteFileCmd(TCommand code, unsigned int txn, const VCM::CString& first,
                      const VCM::CString& second);
    bool WriteCmd(unsigned int txn, const VCM::CString& table, TCommand code, bool flag,
                  const VCM::CDataBuffer& key, const VCM::CDataBuffer& record);
    bool WriteCmdContinuation(const VCM::CDataBuffer& record, unsigned long offset);
    bool WriteBeginBinData(unsigned int txn, const VCM::CString& table, unsigned int fileID,
                           unsigned int streamID, unsigned int revision, unsigned int handle);
    bool WriteBinData(unsigned int txn, unsigned int handle, const unsigned char* data,
                      unsigned long length);
    bool WriteEndBinData(unsigned int txn, unsigned int handle);
    bool CanAddDataOfSize(unsigned short n) const { return n <= kPageSize - m_nUsed; }

    // Moves the begin command at offset along its allowed transitions; anything else is
    // ignored.
    void ChangeLogCmdAtPos(unsigned short offset, TCommand code);
    void Reset();

    // Stores the used size and then the checksum.
    void CalculateCRC();
    // Takes the used size from the page and checks the checksum; false also for a used size
    // outside 6..4096, which is then clamped so the decoder stays inside the page.
    bool CheckCRC();
    bool HasZeroCRC() const;
    // After a failed CheckCRC: a begin command rewritten in place changes one byte and the
    // checksum, which can lie in different sectors of the disk, so a power loss in the middle
    // of the write can leave the one with the other. Makes the single allowed change of a
    // begin command that lets the checksum match and returns true; false when none does.
    bool RepairTornStateChange();

    bool GetFirstCmd(unsigned short& offset, TCommandData& data) const;
    // True when a command was decoded; false at the end of the commands and for a malformed
    // command (DecodeCmd tells the two apart).
    bool GetNextCmd(unsigned short& offset, TCommandData& data) const;
    // Decodes the command at offset. After a malformed command offset is the used size, so a
    // scan ends there.
    TDecodeResult DecodeCmd(unsigned short& offset, TCommandData& data) const;

    unsigned short GetUsed() const { return m_nUsed; }
    // At least one command has been appended or read.
    bool HasCommands() const { return m_nUsed > kFirstCmd; }
    // The page image, kBufferSize bytes: the log file writes 4096 (or 4100 for the last page)
    // from it and reads 4096 into it before CheckCRC.
    const unsigned char* GetBuffer() const { return m_aPage; }
    unsigned char* GetBuffer() { return m_aPage; }

private:
    unsigned char* Room(size_t n);

    unsigned char m_aPage[kBufferSize]; // page image; bytes from m_nUsed on are zero when built
    unsigned short m_nUsed;             // next write offset / decoder bound; 6..4096
};

} // namespace TARNIX::TDB
