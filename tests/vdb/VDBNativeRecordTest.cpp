// Record and key forms of the native engine: the stored bytes, round trips and refusals.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VDBNativeTestTable.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBException.h"
#include "vdb/VDBNativeRecord.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CDataBuffer;
using VCM::CString;

namespace
{

// Two lower-case digits a byte, so that a failed comparison shows readable bytes; an empty buffer
// gives an empty text. The cast to unsigned comes first because a negative char, shifted right,
// would index before the digits.
std::string Hex(const CDataBuffer& b)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < b.GetLength(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(b.GetBuffer()[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A schema with the single field "F" and one index over it, enough to look at the stored form of
// one type alone.
CNativeSchema OneField(TFieldType type, unsigned short options = 0)
{
    VCM::CArray<TFieldDetails> fields;
    TFieldDetails f;
    f.m_strName = L"F";
    f.m_eType = type;
    f.m_nOptions = options;
    fields.Add(f);
    VCM::CArray<TIndexDetails> indexes;
    TIndexDetails i;
    i.m_anFields.Add(0);
    indexes.Add(i);
    return CNativeSchema(CString(L"t"), fields, indexes);
}

// Two String1 fields, A and B, joined in one index in that order, for keys made of two texts.
CNativeSchema TwoTexts()
{
    VCM::CArray<TFieldDetails> fields;
    for (const wchar_t* name : {L"A", L"B"})
    {
        TFieldDetails f;
        f.m_strName = name;
        f.m_eType = String1;
        fields.Add(f);
    }
    VCM::CArray<TIndexDetails> indexes;
    TIndexDetails i;
    i.m_anFields.Add(0);
    i.m_anFields.Add(1);
    indexes.Add(i);
    return CNativeSchema(CString(L"t"), fields, indexes);
}

} // namespace

TEST(VDBNativeRecord, FieldFormsAreTheStoredOnes)
{
    // One field type, a setter that writes a value through the untyped field address, and the
    // bytes expected in the record.
    struct TCase
    {
        TFieldType type;
        std::function<void(void*)> set;
        const char* hex;
    };
    // Numbers are stored high byte first. String1, String2 and String4 differ in the width of the
    // length before the text, and that length counts UTF-8 bytes: the single character in the
    // String4 case takes two, so its length is 2. Arrays and binary data start with a four-byte
    // count.
    const TCase cases[] = {
        {Int8, [](void* p) { *static_cast<char*>(p) = -1; }, "ff"},
        {UInt16, [](void* p) { *static_cast<unsigned short*>(p) = 0x1234; }, "1234"},
        {UInt32, [](void* p) { *static_cast<unsigned int*>(p) = 1; }, "00000001"},
        {String1, [](void* p) { *static_cast<CString*>(p) = L"ab"; }, "026162"},
        {String2, [](void* p) { *static_cast<CString*>(p) = L"ab"; }, "00026162"},
        {String4, [](void* p) { *static_cast<CString*>(p) = L"\u00e9"; }, "00000002c3a9"},
        {UInt32Array, [](void* p) { static_cast<VCM::CArray<unsigned int>*>(p)->Add(7); },
         "0000000100000007"},
        {Binary,
         [](void* p)
         {
             unsigned char b = 0xFF;
             static_cast<VCM::CBinaryData*>(p)->SetData(&b, 1);
         },
         "00000001ff"},
        {Timestamp, [](void*) {}, "0000000000000000000000000000"},
        {Integrations,
         [](void* p)
         {
             // Stored as the number of integrations (1), the three values 1, 2 and 3, the number
             // of extra revisions (1) and then the revision 4.
             VCM::TIntegration one(1, 2, 3);
             one.m_arrExtraRevisions.Add(4);
             static_cast<VCM::TIntegrations*>(p)->Add(one);
         },
         "00000001"
         "00000001"
         "00000002"
         "00000003"
         "00000001"
         "00000004"},
        {static_cast<TFieldType>(17), [](void*) {}, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        CNativeSchema schema = OneField(c.type);
        CSchemaRecord record(schema);
        // A type for which the record has no field address is left unset; the case for type 17
        // expects no bytes at all.
        if (void* p = record.GetFieldAddress(0))
            c.set(p);
        CDataBuffer data;
        schema.EncodeRecord(record, data);
        EXPECT_EQ(c.hex, Hex(data));
        CSchemaRecord back(schema);
        schema.DecodeRecord(data, back);
        // Encoding the decoded record again must give the same bytes, which shows that decoding
        // lost nothing.
        CDataBuffer again;
        schema.EncodeRecord(back, again);
        EXPECT_EQ(c.hex, Hex(again));
    }
}

TEST(VDBNativeRecord, EveryFieldRoundTripsAndTruncationIsRefused)
{
    CItemTable table;
    // This schema comes from the definitions of the table class, so it can encode the class's own
    // records directly.
    CNativeSchema schema(table);
    TItem item = MakeItem(42);
    CDataBuffer data;
    schema.EncodeRecord(item, data);

    TItem back;
    schema.DecodeRecord(data, back);
    CDataBuffer again;
    schema.EncodeRecord(back, again);
    // Comparing the encoded bytes covers the fields of the schema without naming them; the three
    // checks below look at the members themselves.
    EXPECT_EQ(Hex(data), Hex(again));
    EXPECT_EQ(item.Name, back.Name);
    EXPECT_EQ(item.Integs, back.Integs);
    EXPECT_EQ(item.Ident, back.Ident);

    // A schema read from a database decodes the same bytes without the record class.
    CSchemaRecord generic(schema);
    schema.DecodeRecord(data, generic);
    // The buffer still holds the earlier encoding, so the comparison also requires EncodeRecord to
    // replace the content and not add to it.
    schema.EncodeRecord(generic, again);
    EXPECT_EQ(Hex(data), Hex(again));

    // Tries each shorter length, from an empty record to one byte short. Wherever the cut falls,
    // inside a length, a number or a text, decoding must throw.
    for (size_t n = 0; n < data.GetLength(); ++n)
    {
        CDataBuffer cut;
        cut.AppendData(data.GetBuffer(), n);
        TItem into;
        EXPECT_THROW(schema.DecodeRecord(cut, into), EBaseException) << n;
    }
}

TEST(VDBNativeKey, KeysFollowTheFieldRules)
{
    CItemTable table;
    CNativeSchema schema(table);
    TItem a = MakeItem(1), b = MakeItem(1);
    CDataBuffer ka, kb;

    // Case-insensitive texts share their key; the key text ends with a zero byte.
    a.Name = L"AbC";
    b.Name = L"abc";
    // The arguments are the index, the record, the key to fill, the number of leading fields to
    // use (-1 for the whole index) and whether a sparse field without a value stops the key. The
    // result is false if it does.
    ASSERT_TRUE(schema.BuildKey(2, a, ka, -1, true));
    ASSERT_TRUE(schema.BuildKey(2, b, kb, -1, true));
    EXPECT_EQ("61626300", Hex(ka));
    EXPECT_EQ(Hex(ka), Hex(kb));

    // A sparse field without a value keeps the record out of that index, never out of index 0.
    a.ParentID = 0;
    EXPECT_FALSE(schema.BuildKey(1, a, ka, -1, true));
    // With the last argument false the key is built although ParentID is 0.
    EXPECT_TRUE(schema.BuildKey(1, a, ka, -1, false));
    a.ID = 0;
    EXPECT_TRUE(schema.BuildKey(0, a, ka, -1, true));

    // The leading fields alone, as a key filter uses them.
    a.ParentID = 5;
    a.ID = 9;
    // One leading field gives the four bytes of ParentID; the whole index gives eight, ParentID
    // before ID, so byte order is also number order.
    ASSERT_TRUE(schema.BuildKey(1, a, ka, 1, true));
    EXPECT_EQ("00000005", Hex(ka));
    ASSERT_TRUE(schema.BuildKey(1, a, ka, -1, true));
    EXPECT_EQ("0000000500000009", Hex(ka));
}

TEST(VDBNativeKey, CompositeTextKeysNeverCollide)
{
    CNativeSchema schema = TwoTexts();
    // Builds the key of index 0 for the two texts and gives it as hex digits, which compare and
    // print easily.
    auto key = [&](const CString& x, const CString& y)
    {
        CSchemaRecord r(schema);
        *static_cast<CString*>(r.GetFieldAddress(0)) = x;
        *static_cast<CString*>(r.GetFieldAddress(1)) = y;
        CDataBuffer k;
        schema.BuildKey(0, r, k, -1, true);
        return Hex(k);
    };
    // Both pairs run together as "abc". The zero byte after each text keeps them apart: 61 00 62
    // 63 00 against 61 62 00 63 00.
    EXPECT_NE(key(L"a", L"bc"), key(L"ab", L"c"));
    // Two 200-character texts that differ only after the first 127 bytes stay apart.
    CString base(L'x', 200);
    // As long as base, with the one different character at position 150, counted from zero.
    CString other = CString(L'x', 150) + L"y" + CString(L'x', 49);
    EXPECT_NE(key(base, L"1"), key(other, L"1"));
    // Two hex digits make one byte. This key has 200 + 1 + 1 + 1 = 203 bytes, so nothing was cut
    // at 127.
    EXPECT_GT(key(base, L"1").size() / 2, 127u);
}

TEST(VDBNativeKey, OverlongKeysAreRefusedNotCut)
{
    CNativeSchema schema = TwoTexts();
    CSchemaRecord r(schema);
    *static_cast<CString*>(r.GetFieldAddress(0)) = CString(L'x', 255);
    CDataBuffer k;
    // A single text of 255 characters is refused while the key is being built.
    EXPECT_THROW(schema.BuildKey(0, r, k, -1, true), EStringFieldTooLong);

    *static_cast<CString*>(r.GetFieldAddress(0)) = CString(L'x', 200);
    *static_cast<CString*>(r.GetFieldAddress(1)) = CString(L'y', 100);
    // Each text is short enough alone, so building succeeds with 200 + 1 + 100 + 1 = 302 bytes.
    // The total is checked by CheckKeyLength, a separate step that a caller must not leave out.
    ASSERT_TRUE(schema.BuildKey(0, r, k, -1, true));
    EXPECT_THROW(schema.CheckKeyLength(0, k), EDatabaseError);

    *static_cast<CString*>(r.GetFieldAddress(1)) = CString(L'y', 53);
    ASSERT_TRUE(schema.BuildKey(0, r, k, -1, true));
    // 200 + 1 + 53 + 1 = 255 bytes, a length that still passes the check.
    EXPECT_EQ(255u, k.GetLength());
    EXPECT_NO_THROW(schema.CheckKeyLength(0, k));
}

TEST(VDBNativeKey, StoredSchemaMustNameExistingFields)
{
    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    TIndexDetails i;
    // The index names field 3 while the schema has no fields, so the constructor must throw before
    // such an index can be used.
    i.m_anFields.Add(3);
    indexes.Add(i);
    EXPECT_THROW(CNativeSchema(CString(L"t"), fields, indexes), EDatabaseError);
}
