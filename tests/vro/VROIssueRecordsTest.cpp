// Issue records read from bytes the peer's own writer made: custom value walks, signed
// limits, gated fields, and records cut short.

#include "VROListFixture.h"

#include "vcm/VCMException.h"
#include "vro/VROIssueRecords.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

// Decodes hand-built bodies with the record readers, without any connection, and compares the
// fields. Where a body should be used up, the end of the buffer is checked too, which catches a
// reader that takes too few bytes. The first test walks a field's custom values through
// GetFirstEnumValue and GetNextEnumValue; the second switches the wire gates and then cuts the
// same bodies short.
TEST(VROIssueRecords, FieldValuesLimitsAndTypeNames)
{
    struct TCase
    {
        const char* m_szCustom;
        std::vector<std::wstring> m_aValues;
    };
    // A semicolon ends a value, so "a;;b" has an empty one in the middle and ";a;" starts with
    // one, but the last semicolon adds nothing after it. An empty text has no values at all.
    const TCase cases[] = {
        {"a;;b", {L"a", L"", L"b"}},
        {";a;", {L"", L"a"}},
        {"", {}},
        {"one", {L"one"}},
    };
    for (const TCase& c : cases)
    {
        // The -5 travels as the unsigned 4294967291 and has to come back signed in MinValue.
        const std::string body = CPeerWriter()
                                     .U32(1)
                                     .U32(2)
                                     .Text("f")
                                     .Text("F")
                                     .Text("")
                                     .U8(3)
                                     .U8(2)
                                     .U32(40)
                                     .U32(static_cast<uint32_t>(-5))
                                     .U32(7)
                                     .Text(c.m_szCustom)
                                     .Get();
        VCM::CBuffer msg = MakeMsg(body);
        VRO::TIssueField field;
        VRO::ReadIssueField(msg, field);
        EXPECT_TRUE(msg.IsEndOfBuffer());
        EXPECT_TRUE(field.MultiLine);
        EXPECT_EQ(field.MinValue, -5);
        EXPECT_EQ(field.ValueType, VDB::kIssueValueCustom);
        std::vector<std::wstring> got;
        VCM::CString value;
        // The loop must go by the returned bool: an empty value can be a real entry, as in "a;;b",
        // and does not mean the end.
        for (bool more = field.GetFirstEnumValue(value); more; more = field.GetNextEnumValue(value))
            got.push_back(value.ToStdWstring());
        EXPECT_EQ(got, c.m_aValues) << c.m_szCustom;
        // The call that returns false also clears the value, so "b" does not linger after the
        // walk.
        EXPECT_TRUE(value.empty());
    }
    EXPECT_EQ(VRO::TIssueField::GetTypeDescription(VDB::kIssueValueUsers), VCM::CString(L"Users"));
    EXPECT_EQ(VRO::TIssueField::GetTypeDescription(VDB::kIssueValueNone),
              VCM::CString(L"[Unknown]"));
}

// Gated fields are read only behind their gate, and every record cut short throws the
// buffer's exception.
TEST(VROIssueRecords, GatesAndShortRecords)
{
    const std::string type = CPeerWriter()
                                 .U32(1)
                                 .Text("Bug")
                                 .Text("B-%d")
                                 .U32(2)
                                 .U32(3)
                                 .U32(4)
                                 .U32(1)
                                 .U32(0xFFFFFFFE)
                                 .U32(0)
                                 .Get();
    // Default gates read the type lists, so this one needs no changes.
    VRO::TIssueWireGates open;
    VRO::TIssueWireGates closed;
    closed.m_bTypeLists = closed.m_bTimeText = closed.m_bRequirementFlags = false;
    {
        VCM::CBuffer msg = MakeMsg(type);
        VRO::TIssueType rec;
        VRO::ReadIssueType(msg, rec, open);
        ASSERT_EQ(rec.ChildCreators.GetCount(), 1);
        // The creator ID must stay unsigned; read as signed, 0xFFFFFFFE would be -2.
        EXPECT_EQ(rec.ChildCreators[0], 4294967294u);
        // The 12 bytes dropped are the three u32 of the lists: count 1, its entry, and count 0.
        // What is left is a whole record for the closed gates.
        VCM::CBuffer old = MakeMsg(type.substr(0, type.size() - 12));
        VRO::TIssueType oldRec;
        VRO::ReadIssueType(old, oldRec, closed);
        EXPECT_EQ(oldRec.ChildCreators.GetCount(), 0);
        EXPECT_TRUE(old.IsEndOfBuffer());
    }
    // With the time text gate closed, the time spent is the u32 3 after "done", which the reader
    // turns into the text "3". The 14 zero bytes are a time stamp of seven u16 fields.
    const std::string history = CPeerWriter()
                                    .U32(1)
                                    .U32(2)
                                    .U32(0)
                                    .U32(3)
                                    .U32(4)
                                    .U32(0)
                                    .Block("", false)
                                    .Text("done")
                                    .U32(3)
                                    .Bytes(std::string(14, '\0'))
                                    .Get();
    VCM::CBuffer msg = MakeMsg(history);
    VRO::TIssueHistory entry;
    VRO::ReadIssueHistory(msg, entry, closed);
    EXPECT_EQ(entry.TimeSpent, VCM::CString(L"3"));
    EXPECT_TRUE(msg.IsEndOfBuffer());

    // 20 bytes: an ID, a u16 count of 3, three type IDs and two flag bytes.
    const std::string requirement =
        CPeerWriter().U32(5).U16(3).U32(1).U32(2).U32(3).U8(1).U8(0).Get();
    for (bool gate : {false, true})
    {
        VRO::TIssueWireGates gates;
        gates.m_bRequirementFlags = gate;
        VCM::CBuffer in = MakeMsg(requirement);
        VRO::TIssuePermission rec;
        VRO::ReadIssuePermission(in, rec, gates);
        EXPECT_EQ(rec.TypeIDs.GetCount(), 3);
        // With the gate closed the flag keeps its default of false, although the body holds a 1.
        // The two flag bytes stay unread, so the end of the buffer is not checked here.
        EXPECT_EQ(rec.MergedIssuesAcceptable, gate);
        VCM::CBuffer out;
        ASSERT_TRUE(VRO::WriteIssuePermission(out, rec, gates));
        // Writing follows the same gate as reading: all 20 bytes when open, the first 18 when
        // closed.
        EXPECT_EQ(BodyOf(out), requirement.substr(0, requirement.size() - (gate ? 0 : 2)));
    }
    // Cuts at 0, 3, 6 and so on stay below the full size, so each body lacks at least one byte.
    for (const std::string* body : {&type, &history, &requirement})
        for (size_t cut = 0; cut < body->size(); cut += 3)
        {
            VCM::CBuffer shortMsg = MakeMsg(body->substr(0, cut));
            VRO::TIssueType t;
            VRO::TIssueHistory h;
            VRO::TIssuePermission p;
            // The gates must match the body. With closed gates the requirement cut at 18 bytes
            // would be a complete record and would not throw, while the history was built for the
            // closed form.
            if (body == &type)
                EXPECT_THROW(VRO::ReadIssueType(shortMsg, t, open), VCM::EBufferCorruption);
            else if (body == &history)
                EXPECT_THROW(VRO::ReadIssueHistory(shortMsg, h, closed), VCM::EBufferCorruption);
            else
                EXPECT_THROW(VRO::ReadIssuePermission(shortMsg, p, open), VCM::EBufferCorruption);
        }
}
