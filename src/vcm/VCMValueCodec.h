#pragma once

// The typed values that the message buffer (CBuffer) and the record buffer (CDataBuffer)
// encode alike. Included only by those two buffers' sources.
//
// Forms shared by both (integers big-endian, values back to back, no padding):
//
// | value                          | form                                                |
// |--------------------------------|-----------------------------------------------------|
// | integer of 1, 2, 4 or 8 bytes  | its bytes, most significant first                   |
// | string with a w-byte count     | unsigned count n of w bytes, then n bytes of UTF-8  |
// |                                | (the message buffer's string is w = 2; the record   |
// |                                | buffer has w = 1, 2 and 4)                          |
// | property list, path            | u16 length n, then the n stored bytes               |
// | folder listing                 | u32 length n, then the listing's n bytes            |
// | SHA-1 digest, identity         | 20 bytes                                            |
// | array of unsigned int          | u32 count, then count u32 values                    |
// | TIntegration                   | u32 stream id, u32 file id, u32 revision, then its  |
// |                                | extra revisions as an array of unsigned int         |
// | TIntegrations                  | u32 count, then count TIntegration                  |
//
// What stays with each buffer: its header (the message buffer only), its byte block (u16
// word with a compression bit against a u32 length, never compressed), its timestamp reader
// (year 0 unset against years outside 1900..2200 unset), the key text form (record buffer)
// and the exception a short read throws (EBufferCorruption against EDataCorruption).
//
// A buffer that uses this codec provides, as private members befriending TValueCodec:
//   unsigned char* PrepareAppend(size_t n)  makes its bytes private, ensures room for n more
//                                           and returns where they go;
//   void Commit(size_t n)                   the length grows by n;
//   const unsigned char* Take(size_t n)     throws the buffer's own corruption error unless n
//                                           bytes remain, else returns them and moves the read
//                                           position past them (unchanged on failure).

#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"

#include <cstring>

namespace TARNIX::VCM
{

template <typename TOwner>
struct TValueCodec
{
    template <typename T>
    static void PutInt(TOwner& owner, T value)
    {
        PutBE(owner.PrepareAppend(sizeof(T)), static_cast<uint64_t>(value), sizeof(T));
        owner.Commit(sizeof(T));
    }

    template <typename T>
    static void TakeInt(TOwner& owner, T& value)
    {
        value = static_cast<T>(GetBE(owner.Take(sizeof(T)), sizeof(T)));
    }

    // A count of width bytes (n must fit it, else EBufferSizeError), then n bytes.
    static void PutLengthBlock(TOwner& owner, const void* data, size_t n, size_t width)
    {
        if (width < 8 && n >> (8 * width) != 0)
            throw EBufferSizeError();
        unsigned char* out = owner.PrepareAppend(width + n);
        PutBE(out, n, width);
        if (n != 0)
            std::memcpy(out + width, data, n);
        owner.Commit(width + n);
    }

    // Reads a count of width bytes and returns where its n bytes start.
    static const unsigned char* TakeLengthBlock(TOwner& owner, size_t width, size_t& n)
    {
        const uint64_t length = GetBE(owner.Take(width), width);
        n = static_cast<size_t>(length);
        return owner.Take(n);
    }

    // The UTF-8 form of count characters behind a count of width bytes; a form longer than
    // limit bytes throws EBufferSizeError and appends nothing.
    static void PutString(TOwner& owner, const wchar_t* text, size_t count, size_t width,
                          size_t limit)
    {
        const size_t n = BufferUtf8Length(text, count);
        if (n > limit)
            throw EBufferSizeError();
        unsigned char* out = owner.PrepareAppend(width + n + 1);
        BufferToUtf8(text, count, out + width, n);
        PutBE(out, n, width);
        owner.Commit(width + n);
    }

    static void TakeString(TOwner& owner, CString& text, size_t width)
    {
        size_t n = 0;
        const unsigned char* data = TakeLengthBlock(owner, width, n);
        if (n == 0)
            text.clear();
        else
            BufferFromUtf8(data, n, text);
    }

    static void PutSHA1(TOwner& owner, const unsigned char* digest)
    {
        std::memcpy(owner.PrepareAppend(20), digest, 20);
        owner.Commit(20);
    }

    static void TakeSHA1(TOwner& owner, unsigned char* digest)
    {
        std::memcpy(digest, owner.Take(20), 20);
    }

    static void PutProperties(TOwner& owner, const CProperties& properties)
    {
        PutLengthBlock(owner, properties.GetData(), properties.GetSize(), 2);
    }

    static void TakeProperties(TOwner& owner, CProperties& properties)
    {
        size_t n = 0;
        const unsigned char* data = TakeLengthBlock(owner, 2, n);
        unsigned char* out = properties.GetBufferForWrite(n);
        if (n != 0)
            std::memcpy(out, data, n);
    }

    static void PutPath(TOwner& owner, const CFilePath& path)
    {
        PutLengthBlock(owner, path.GetBuffer(), path.GetBufferLength(), 2);
    }

    static void TakePath(TOwner& owner, CFilePath& path)
    {
        size_t n = 0;
        const unsigned char* data = TakeLengthBlock(owner, 2, n);
        path.AssignFromBuffer(data, static_cast<unsigned long>(n));
    }

    static void PutListing(TOwner& owner, CDirectoryDataCmn& listing)
    {
        PutLengthBlock(owner, listing.GetData(), listing.GetSize(), 4);
    }

    static void TakeListing(TOwner& owner, CDirectoryDataCmn& listing)
    {
        size_t n = 0;
        const unsigned char* data = TakeLengthBlock(owner, 4, n);
        listing.SetData(data, static_cast<unsigned long>(n));
    }

    static void PutUIntArray(TOwner& owner, const CArray<unsigned int>& values)
    {
        const int count = values.GetCount();
        const size_t bytes = 4 + 4 * static_cast<size_t>(count);
        unsigned char* out = owner.PrepareAppend(bytes);
        PutBE32(out, static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i)
            PutBE32(out + 4 + 4 * static_cast<size_t>(i), values[i]);
        owner.Commit(bytes);
    }

    static void TakeUIntArray(TOwner& owner, CArray<unsigned int>& values)
    {
        unsigned int count = 0;
        TakeInt(owner, count);
        values.RemoveAll(false);
        // Elements are read one by one, so a count the bytes cannot hold fails at the first
        // missing element instead of reserving memory for it.
        for (unsigned int i = 0; i < count; ++i)
        {
            unsigned int value = 0;
            TakeInt(owner, value);
            values.Add(value);
        }
    }

    static void TakeIntegration(TOwner& owner, TIntegration& integration)
    {
        TakeInt(owner, integration.m_nStreamID);
        TakeInt(owner, integration.m_nFileID);
        TakeInt(owner, integration.m_nRevision);
        TakeUIntArray(owner, integration.m_arrExtraRevisions);
    }

    static void TakeIntegrations(TOwner& owner, TIntegrations& integrations)
    {
        unsigned int count = 0;
        TakeInt(owner, count);
        integrations.RemoveAll(false);
        for (unsigned int i = 0; i < count; ++i)
        {
            TIntegration integration;
            TakeIntegration(owner, integration);
            integrations.Add(integration);
        }
    }
};

} // namespace TARNIX::VCM
