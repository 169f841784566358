#pragma once

// Digests of workspace files read a moment ago, so that one operation reads and hashes a file
// once although several of its steps check it (an update's integration checks a file before
// its sync looks at the same file).
//
// An entry is the digest of a file's content as one way of reading it gives it (the read
// options and the two encodings), and the state of the file when the read began: device,
// inode, size, modification and change time. It is given out only while lstat of the path
// shows that same state. Every write to a file, and every change of its mode or links, sets
// its change time to the current time, which no caller can set otherwise; so an entry is
// kept only when the file's change time lies clearly before the read began (kSettledMs, or
// kCoarseSettledMs where the file system keeps whole seconds): a write after or during the
// read then always gives the file another change time, and the entry no longer matches.

#include "vcm/VCMString.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

namespace TARNIX::VRW
{

class CRecentDigests
{
public:
    static constexpr size_t kMaxFiles = 8192;      // entries kept; all are dropped beyond
    static constexpr long kSettledMs = 100;        // change time at least this before the read
    static constexpr long kCoarseSettledMs = 3000; // the same where times have whole seconds

    // How the file is read: the read options and the encodings of the stream.
    struct TReading
    {
        unsigned short m_wOptions = 0;
        unsigned int m_nEncoding = 0;
        unsigned int m_nStorage = 0;
    };

    // The file's state on the open descriptor, taken before its content is read; false when
    // it cannot be had, or the file changed too recently for an entry.
    static bool StampBeforeRead(int descriptor, struct stat& stamp);
    // Keeps digest (20 bytes) for the file at path, read as reading from a state stamped by
    // StampBeforeRead.
    void Remember(const VCM::CString& path, const TReading& reading, const struct stat& stamp,
                  const unsigned char* digest);
    // The digest of the file at path read as reading, when an entry matches the file's state
    // now; false otherwise.
    bool Find(const VCM::CString& path, const TReading& reading, unsigned char* digest) const;
    // The digest (20 bytes) of the file at path as reading reads it: from a matching entry, or
    // read and hashed (never through a link) and kept when the file has settled. False when it
    // cannot be opened; a failed read raises as the stream does.
    bool Digest(const VCM::CString& path, const TReading& reading, unsigned char* digest);

private:
    struct TEntry
    {
        TReading m_oReading;
        struct stat m_oStamp;
        unsigned char m_abyDigest[20];
    };

    mutable std::mutex m_mutex;             // the consistency check reads files on threads
    std::map<std::string, TEntry> m_aFiles; // by the path's UTF-8 text
};

} // namespace TARNIX::VRW
