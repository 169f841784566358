// Decodes arbitrary bytes as a record of the native database with every kind of value reader,
// compares them as keys, and dumps and re-parses them.
//
// Input: byte 0 gives k (mod 32), the next k bytes choose the readers in turn, the rest is the
// record. Every read must deliver a value or throw an exception of the system, never reading
// beyond the record (the sanitizers watch).
#include "FuzzStart.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"

#include <wx/arrstr.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VCM;

namespace
{

void ReadOne(CDataBuffer& buffer, unsigned char op)
{
    switch (op % 15)
    {
    case 0:
    {
        unsigned char v;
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
        buffer.GetString1(v);
        // A text that was read back can be stored again.
        CDataBuffer out;
        out.AddString1(v);
        break;
    }
    case 5:
    {
        CString v;
        buffer.GetString2(v);
        break;
    }
    case 6:
    {
        CString v;
        buffer.GetString4(v);
        break;
    }
    case 7:
    {
        CBinaryData v;
        buffer.Get(v);
        break;
    }
    case 8:
    {
        CTimestamp v;
        buffer.Get(v);
        v.FormatForXMLDateTime(false);
        break;
    }
    case 9:
    {
        CArray<unsigned int> v;
        buffer.Get(v);
        break;
    }
    case 10:
    {
        CFilePath v;
        buffer.Get(v);
        v.GeneratePath();
        break;
    }
    case 11:
    {
        CProperties v;
        buffer.Get(v);
        v.CheckFormat();
        break;
    }
    case 12:
    {
        CDirectoryData v;
        buffer.Get(v);
        v.GetItemCount();
        break;
    }
    case 13:
    {
        TIntegrations v;
        buffer.Get(v);
        break;
    }
    default:
    {
        CIdentity v;
        buffer.Get(v);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    size_t count = size != 0 ? data[0] % 32 : 0;
    if (size != 0 && count > size - 1)
        count = size - 1;
    const size_t start = size != 0 ? 1 + count : 0;
    // The record sits in a heap block of exactly its size, as a page would hold it.
    std::vector<char> record(data + start, data + size);

    CDataBuffer view;
    view.SetViewPermitted(true);
    view.AssignRefBuffer(record.data(), record.size());
    try
    {
        for (size_t round = 0; round < 4 && view.GetReadPos() < view.GetLength(); ++round)
            for (size_t i = 0; i < (count != 0 ? count : 1); ++i)
                ReadOne(view, count != 0 ? data[1 + i] : static_cast<unsigned char>(round));
    }
    catch (const EBaseException&)
    {
    }

    // Key order is a total order consistent with equality.
    CDataBuffer copy(view);
    if (copy != view || copy.CompareWith(view) != 0)
        __builtin_trap();
    CDataBuffer front;
    front.AppendData(record.data(), record.size() / 2);
    const int forward = front.CompareWith(view);
    if (forward != -view.CompareWith(front))
        __builtin_trap();
    // A proper prefix sorts first.
    if (forward != (front.GetLength() < view.GetLength() ? -1 : 0))
        __builtin_trap();

    // The dump's hexadecimal lines parse back to the same bytes.
    CString dump;
    view.GetAsString(dump);
    CString hexOnly;
    for (const wxString& line : wxSplit(dump, L'\n', 0))
        if (line.StartsWith(L"  "))
            hexOnly += line;
    CDataBuffer parsed;
    parsed.SetFromString(hexOnly);
    if (parsed != view)
        __builtin_trap();

    // Arbitrary text parses without harm.
    wxString text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    parsed.SetFromString(CString(text));
    return 0;
}
