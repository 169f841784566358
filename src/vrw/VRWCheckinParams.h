#pragma once

// What a check-in does, set by chained calls: CCheckinParams().KeepCheckedOut(true)...

#include <cstring>

namespace TARNIX::VRW
{

class CCheckinParams
{
public:
    CCheckinParams() = default;

    // The parent-stream revision the new revision stands for (its property 2); 0: none.
    CCheckinParams& LinkWithServerRev(unsigned int revision)
    {
        m_nLinkServerRev = revision;
        return *this;
    }
    // The file stays checked out (and writeable); an unchanged one is left as it is.
    CCheckinParams& KeepCheckedOut(bool keep)
    {
        m_bKeepCheckedOut = keep;
        return *this;
    }
    // The file's actual encoding is detected and the workspace file converted first.
    CCheckinParams& CheckEncoding()
    {
        m_bCheckEncoding = true;
        return *this;
    }
    // An edit whose content did not change is undone instead.
    CCheckinParams& UndoIfUnchanged(bool undo)
    {
        m_bUndoIfUnchanged = undo;
        return *this;
    }
    // The content stays in the workspace file only.
    CCheckinParams& UseLocalCopy()
    {
        m_bUseLocalCopy = true;
        return *this;
    }
    // A content digest the caller knows.
    CCheckinParams& UseThisHash(const unsigned char (&hash)[20])
    {
        std::memcpy(m_hash, hash, sizeof(m_hash));
        m_bHasHash = true;
        return *this;
    }
    const unsigned char* GetHash() const { return m_bHasHash ? m_hash : nullptr; }

    unsigned int m_nLinkServerRev = 0;
    bool m_bKeepCheckedOut = false;
    bool m_bCheckEncoding = false;
    bool m_bUndoIfUnchanged = true;
    bool m_bUseLocalCopy = false;
    unsigned char m_hash[20] = {};
    bool m_bHasHash = false;
};

} // namespace TARNIX::VRW
