// Reads arbitrary bytes as a received protocol message with every kind of value reader.
//
// Input: byte 0 gives k (mod 32), the next k bytes choose the readers in turn, the rest is the
// message, header included. Every read must either deliver a value or throw an exception of
// the system; nothing may be read beyond the message (the sanitizers watch).
#include "FuzzStart.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VCM;

namespace
{

void ReadOne(CBuffer& buffer, unsigned char op)
{
    switch (op % 18)
    {
    case 0:
    {
        bool v;
        buffer.Get(v);
        break;
    }
    case 1:
    {
        unsigned short v;
        buffer.Get(v);
        break;
    }
    case 2:
    {
        unsigned int v;
        buffer.Get(v);
        break;
    }
    case 3:
    {
        unsigned long long v;
        buffer.Get(v);
        break;
    }
    case 4:
    {
        CString v;
        buffer.Get(v);
        // What was read can be written again.
        CBuffer out;
        out.Add(v);
        break;
    }
    case 5:
    {
        CBinaryData v;
        buffer.Get(v);
        break;
    }
    case 6:
    {
        CBinaryData v;
        buffer.GetAsRef(v);
        if (v.GetSize() != 0)
        {
            volatile unsigned char last = v.GetData()[v.GetSize() - 1];
            (void)last;
        }
        break;
    }
    case 7:
    {
        CTimestamp v;
        buffer.Get(v);
        v.FormatForXMLDateTime(false);
        break;
    }
    case 8:
    {
        CArray<unsigned int> v;
        buffer.Get(v);
        break;
    }
    case 9:
    {
        CFilePath v;
        buffer.Get(v);
        v.GeneratePath();
        break;
    }
    case 10:
    {
        CProperties v;
        buffer.Get(v);
        v.CheckFormat();
        break;
    }
    case 11:
    {
        CDirectoryData v;
        buffer.Get(v);
        v.GetItemCount();
        break;
    }
    case 12:
    {
        CIdentity v;
        buffer.Get(v);
        break;
    }
    case 13:
    {
        unsigned char digest[20];
        buffer.GetSHA1(digest);
        break;
    }
    case 14:
    {
        char v;
        buffer.Get(v);
        break;
    }
    case 15:
    {
        TIntegrations v;
        buffer.Get(v);
        break;
    }
    case 16:
    {
        TDisplayIntegration v;
        buffer.Get(v);
        break;
    }
    default:
    {
        long long v;
        buffer.Get(v);
        break;
    }
    }
}

void ReadAll(CBuffer& buffer, const unsigned char* ops, size_t count)
{
    buffer.GetHandle();
    buffer.GetMsgCode();
    buffer.GetCallerID();
    buffer.CheckCRC();
    try
    {
        for (size_t round = 0; round < 4 && !buffer.IsEndOfBuffer(); ++round)
            for (size_t i = 0; i < (count != 0 ? count : 1); ++i)
                ReadOne(buffer, count != 0 ? ops[i] : static_cast<unsigned char>(round));
    }
    catch (const EBaseException&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size == 0)
    {
        CBuffer empty;
        ReadAll(empty, nullptr, 0);
        return 0;
    }
    size_t count = data[0] % 32;
    if (count > size - 1)
        count = size - 1;
    const unsigned char* ops = data + 1;
    const size_t start = 1 + count;
    // The message sits in a heap block of exactly its size, so overreads are caught.
    std::vector<char> message(data + start, data + size);

    CBuffer view;
    view.SetRefData(message.data(), message.size());
    ReadAll(view, ops, count);

    CBuffer received;
    char* out = received.GetWritePtr(message.size());
    if (!message.empty())
        std::memcpy(out, message.data(), message.size());
    ReadAll(received, ops, count);

    // Copies compare equal and survive writing.
    CBuffer copy(received);
    if (copy != received)
        __builtin_trap();
    copy.Add(1u);
    copy.CalculateCRC();
    if (!copy.CheckCRC())
        __builtin_trap();
    return 0;
}
