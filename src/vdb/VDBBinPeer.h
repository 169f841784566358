#pragma once

namespace TARNIX::VDB
{

// Reader of one stored blob. The database layer makes one for a blob's key and hands it to
// a blob read stream, which owns it until it calls Release.
class CBinReadPeer
{
public:
    virtual ~CBinReadPeer() {}

    // Copies the next bytes of the blob; may return fewer than asked, 0 once the blob ended.
    virtual unsigned long Read(unsigned char* buffer, unsigned long length) = 0;
    // Hands out the next piece of the blob without copying (valid until the next call);
    // false when the peer cannot do so or the blob has ended.
    virtual bool FastRead(const void*& data, unsigned long& length) = 0;
    // Starts again at the first byte.
    virtual void Rewind() = 0;
    // The stored pieces are Snappy-compressed: Read and FastRead deliver them decompressed.
    virtual void EnableSnappy() = 0;
    // Gives the peer up; the peer decides whether that deletes it or returns it for reuse.
    virtual void Release() = 0;
};

// Writer of one stored blob under a key of file identifier, stream identifier and revision.
// The blob write stream owns and deletes it; deleting it without Close records nothing.
class CBinWritePeer
{
public:
    virtual ~CBinWritePeer() {}

    // Appends bytes to the blob.
    virtual void Write(const unsigned char* data, unsigned long length) = 0;
    // Completes the blob and records it under its key.
    virtual void Close() = 0;
    // Whether a blob is recorded under the key.
    virtual bool RevisionDataExists() = 0;
    // Deletes the blob recorded under the key.
    virtual void RemoveData() = 0;
    // Deletes the blobs of every revision with the same file and stream identifiers.
    virtual void RemoveAllRevisions() = 0;
    // Asks the peer to store its pieces Snappy-compressed.
    virtual void EnableSnappy() = 0;
};

} // namespace TARNIX::VDB
