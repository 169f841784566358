// Issue tracker records arrive from the server as message bodies. Byte 0 of the input picks
// the reader, byte 1 the version gates (one bit each); the rest is the body. Every reader
// must stop at the body's end with a buffer exception, and a record read whole must not make
// the next reader of the same bytes misbehave.
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vro/VROIssueRecords.h"

#include <cstdint>
#include <cstdlib>

using namespace TARNIX;
using namespace TARNIX::VRO;

namespace
{

template <class T, class F>
void ReadAll(VCM::CBuffer& msg, F read)
{
    // Records follow one another as in a stream of record messages.
    while (!msg.IsEndOfBuffer())
    {
        T rec;
        read(msg, rec);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TIssueWireGates gates;
    const uint8_t bits = data[1];
    gates.m_bIssueFlags = bits & 1;
    gates.m_bTypeLists = bits & 2;
    gates.m_bTenthUnits = bits & 4;
    gates.m_bTimeText = bits & 8;
    gates.m_bRequirementFlags = bits & 16;
    gates.m_bTopLevelOnly = bits & 32;
    VCM::CBuffer msg;
    for (size_t i = 2; i < size; ++i)
        msg.Add(static_cast<unsigned char>(data[i]));
    try
    {
        switch (data[0] % 11)
        {
        case 0:
            ReadAll<TIssue>(msg, [&](VCM::CBuffer& m, TIssue& r) { ReadIssue(m, r, gates); });
            break;
        case 1:
            ReadAll<TIssueType>(msg, [&](VCM::CBuffer& m, TIssueType& r)
                                { ReadIssueType(m, r, gates); });
            break;
        case 2:
            ReadAll<TIssueField>(msg,
                                 [&](VCM::CBuffer& m, TIssueField& r)
                                 {
                                     ReadIssueField(m, r);
                                     VCM::CString value;
                                     for (bool more = r.GetFirstEnumValue(value); more;
                                          more = r.GetNextEnumValue(value))
                                     {
                                     }
                                     TIssueField::GetTypeDescription(r.ValueType);
                                 });
            break;
        case 3:
            ReadAll<TIssueState>(msg,
                                 [](VCM::CBuffer& m, TIssueState& r) { ReadIssueState(m, r); });
            break;
        case 4:
            ReadAll<TIssueAction>(msg,
                                  [](VCM::CBuffer& m, TIssueAction& r) { ReadIssueAction(m, r); });
            break;
        case 5:
            ReadAll<TIssueForm>(msg, [](VCM::CBuffer& m, TIssueForm& r) { ReadIssueForm(m, r); });
            break;
        case 6:
            ReadAll<TIssueFormCtrl>(msg, [&](VCM::CBuffer& m, TIssueFormCtrl& r)
                                    { ReadIssueFormCtrl(m, r, gates); });
            break;
        case 7:
            ReadAll<TIssueHistory>(msg, [&](VCM::CBuffer& m, TIssueHistory& r)
                                   { ReadIssueHistory(m, r, gates); });
            break;
        case 8:
            ReadAll<TIssuePermission>(msg, [&](VCM::CBuffer& m, TIssuePermission& r)
                                      { ReadIssuePermission(m, r, gates); });
            break;
        case 9:
            ReadAll<TIssueTemplate>(msg, [](VCM::CBuffer& m, TIssueTemplate& r)
                                    { ReadIssueTemplate(m, r); });
            break;
        default:
            ReadAll<TIssueView>(msg,
                                [&](VCM::CBuffer& m, TIssueView& r)
                                {
                                    ReadIssueView(m, r, gates);
                                    VCM::CBuffer out;
                                    if (!WriteIssueView(out, r, gates))
                                        std::abort(); // what was read can be written again
                                });
            break;
        }
    }
    catch (const VCM::EBufferCorruption&)
    {
    }
    catch (const VCM::EBufferEncodingError&)
    {
    }
    return 0;
}
