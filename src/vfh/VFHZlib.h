#pragma once

// zlib stages shared by the file and blob streams, and the process-wide pools of idle zlib
// states of the blob streams. Only the streams' sources include this header.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMList.h"

#include <zlib.h>

#include <cstddef>

namespace TARNIX::VFH
{

// Inflates all of [data, data + length) and appends what it produces to target (grown as
// needed). True once the compressed stream has ended; input after its end is ignored.
// Corrupt data raises EInflateException with zlib's code.
bool InflateInto(z_stream& stream, const unsigned char* data, size_t length,
                 VCM::CBinaryData& target);

// Receives one piece of deflate output.
class IDeflateSink
{
public:
    virtual void Put(const unsigned char* data, size_t length) = 0;

protected:
    ~IDeflateSink() {}
};

// Deflates [data, data + length); every piece of output (at most pieceSize bytes) goes to
// sink at once. final: finish the compressed stream. Failures raise EDeflateException.
void DeflateInto(z_stream& stream, const unsigned char* data, size_t length, bool final,
                 VCM::CBinaryData& piece, size_t pieceSize, IDeflateSink& sink);

// An inflater kept in the pool between blob streams.
struct TInflateStream : public VCM::CLinkedListItem<TInflateStream>
{
    z_stream m_oStream;  // zeroed until its first user initialises it
    bool m_bInitialised; // inflateInit has succeeded on m_oStream

    // An idle record from the pool, or a new one.
    static TInflateStream* Allocate();
    // Frees every idle record (at shut-down, when no stream is in use).
    static void ReleaseAll();
    // Returns the record to the pool (reset), or frees it when the pool is full or it was
    // never initialised.
    void Release();
    // Initialises the zlib state on first use.
    void Prepare();
    // Idle records waiting in the pool.
    static int GetIdleCount();
};

// A deflater kept in the pool between blob streams (level 3, zlib format).
struct TDeflateStream : public VCM::CLinkedListItem<TDeflateStream>
{
    z_stream m_oStream;  // zeroed until its first user initialises it
    bool m_bInitialised; // deflateInit has succeeded on m_oStream

    static TDeflateStream* Allocate();
    static void ReleaseAll();
    void Release();
    void Prepare();
    static int GetIdleCount();
};

} // namespace TARNIX::VFH
