#include "VDBNativeTestTable.h"

#include "vdb/VDBDatabase.h"

namespace TARNIX::VDB::TEST
{

namespace
{

const TFileDef s_tItemFile = {L"ntitem", true};
const TFieldDef s_atItemFields[] = {{L"ID", UInt32, 0},
                                    {L"ParentID", UInt32, FIELD_SPARSE},
                                    {L"Name", String1, FIELD_CASE_INSENSITIVE},
                                    {L"Kind", UInt8, 0},
                                    {L"Note", String2, 0},
                                    {L"Stamp", Timestamp, 0},
                                    {L"Blob", Binary, 0},
                                    {L"Props", Properties, 0},
                                    {L"Revs", UInt32Array, 0},
                                    {L"Hash", SHA1, 0},
                                    {L"Ident", Identity, 0},
                                    {L"Path", FilePath, 0},
                                    {L"Integs", Integrations, 0},
                                    {L"Small", Int8, 0},
                                    {L"Big", String4, 0},
                                    {L"Dir", Directory, 0},
                                    {L"Dir2", Directory2, 0},
                                    {nullptr, Int8, 0}};
const TIndexDef s_atItemIndexes[] = {{false, 1, {0}, nullptr, nullptr, nullptr},
                                     {false, 2, {1, 0}, nullptr, nullptr, nullptr},
                                     {false, 1, {2}, nullptr, nullptr, nullptr},
                                     {true, 1, {3}, nullptr, nullptr, nullptr},
                                     {false, 1, {3}, L"_bykind", L"SELECT 1", nullptr},
                                     {false, 0, {0}, nullptr, nullptr, nullptr}};

} // namespace

TItem::TItem()
{
    Stamp.SetZero();
}

void* TItem::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &ParentID;
    case 2:
        return &Name;
    case 3:
        return &Kind;
    case 4:
        return &Note;
    case 5:
        return &Stamp;
    case 6:
        return &Blob;
    case 7:
        return &Props;
    case 8:
        return &Revs;
    case 9:
        return Hash;
    case 10:
        return &Ident;
    case 11:
        return &Path;
    case 12:
        return &Integs;
    case 13:
        return &Small;
    case 14:
        return &Big;
    case 15:
        return &Dir;
    case 16:
        return &Dir2;
    default:
        return nullptr;
    }
}

const TFileDef* CItemTable::GetFileDef() const
{
    return &s_tItemFile;
}

const TFieldDef* CItemTable::GetFieldDefs() const
{
    return s_atItemFields;
}

const TIndexDef* CItemTable::GetIndexDefs() const
{
    return s_atItemIndexes;
}

TItem MakeItem(unsigned int n)
{
    TItem r;
    r.ID = n;
    r.ParentID = n % 3 == 0 ? 0 : n % 7 + 1;
    r.Name = VCM::CString().DoFormatUnicode(L"Item%u", n);
    r.Kind = static_cast<unsigned char>(n % 4);
    r.Note = VCM::CString().DoFormatUnicode(L"note \u00e9 %u", n);
    r.Stamp = VCM::CTimestamp(2020, 1 + n % 12, 1 + n % 28, 10, 20, 30, 0);
    unsigned char bytes[3] = {static_cast<unsigned char>(n), 0, 0xFF};
    r.Blob.SetData(bytes, sizeof bytes);
    r.Props.SetProperty(1, n);
    r.Props.SetProperty(2, VCM::CString(L"text"));
    r.Revs.Add(n);
    r.Revs.Add(n + 1);
    for (int i = 0; i < 20; ++i)
        r.Hash[i] = static_cast<unsigned char>(n + i);
    r.Ident = VCM::CIdentity(r.Hash);
    r.Path.Parse(VCM::CString().DoFormatUnicode(L"/root/dir%u/file.txt", n));
    VCM::TIntegration integ(n, n + 1, n + 2);
    integ.m_arrExtraRevisions.Add(n + 5);
    r.Integs.Add(integ);
    r.Integs.Add(VCM::TIntegration(7, 8, 9));
    r.Small = static_cast<char>(-static_cast<int>(n % 100));
    r.Big = VCM::CString(L"big ") + r.Name;
    r.Dir.AddItem(L"a.txt", n);
    r.Dir2.AddItem(L"b.txt", n, 3, 1, 1000);
    return r;
}

} // namespace TARNIX::VDB::TEST
