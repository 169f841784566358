#include "vro/VROIssueRecords.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

namespace
{

bool GetFlag(VCM::CBuffer& msg)
{
    unsigned char byte = 0;
    msg.Get(byte);
    return byte != 0;
}

unsigned int GetByte(VCM::CBuffer& msg)
{
    unsigned char byte = 0;
    msg.Get(byte);
    return byte;
}

unsigned short GetU16(VCM::CBuffer& msg)
{
    unsigned short value = 0;
    msg.Get(value);
    return value;
}

// u16 count, then that many u32; elements are checked one by one before they are added.
void GetShortUIntArray(VCM::CBuffer& msg, VCM::CArray<unsigned int>& values)
{
    const unsigned short count = GetU16(msg);
    values.RemoveAll(false);
    for (unsigned short i = 0; i < count; ++i)
    {
        unsigned int value = 0;
        msg.Get(value);
        values.Add(value);
    }
}

bool SameArray(const VCM::CArray<unsigned int>& a, const VCM::CArray<unsigned int>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

TIssueWireGates TIssueWireGates::FromProxy(VRM::IConnectionProxyBase* proxy)
{
    TIssueWireGates gates;
    gates.m_bIssueFlags = proxy && proxy->IsServerVersionAtLeast(2007, 1, 0, true);
    gates.m_bTypeLists = proxy && proxy->IsServerVersionAtLeast(2007, 1, true);
    gates.m_bTenthUnits = proxy && proxy->IsServerVersionAtLeast(2006, 1, true);
    gates.m_bTimeText = proxy && proxy->IsServerVersionAtLeast(2007, 3, true);
    gates.m_bRequirementFlags = proxy && proxy->IsServerVersionAtLeast(2004, 4, true);
    gates.m_bTopLevelOnly = proxy && proxy->IsServerVersionAtLeast(2007, 1, true);
    return gates;
}

// Issue.

bool TIssue::operator==(const TIssue& other) const
{
    return ID == other.ID && Reference == other.Reference && TypeID == other.TypeID &&
           StateID == other.StateID && OwnerID == other.OwnerID &&
           ReviewChangeID == other.ReviewChangeID && HasChildren == other.HasChildren &&
           HasParent == other.HasParent;
}

bool TIssue::GetFieldValue(unsigned int field, VCM::CString& value, bool expand) const
{
    value.clear();
    FieldValues.GetProperty(static_cast<unsigned short>(field & 0xFFFF), value);
    // The system's description is looked up on disk: only for a text that has a token.
    if (expand && value.find(L'%') != wxString::npos)
        value = ExpandIssueTokens(value, VCM::GetOSDescription());
    return true;
}

void TIssue::SetFieldValue(unsigned int field, const VCM::CString& value)
{
    FieldValues.SetProperty(static_cast<unsigned short>(field & 0xFFFF), value);
}

void TIssue::UpdateFieldValues(const VCM::CProperties& values)
{
    for (int pos = 0; static_cast<size_t>(pos) < values.GetSize();)
    {
        unsigned short id = 0;
        void* data = nullptr;
        size_t n = 0;
        const int next = values.FindPropertyPos(pos, id, data, n);
        if (data && !FieldValues.ChangeProperty(id, data, n))
            FieldValues.AddProperty(id, data, n);
        if (next <= pos)
            break;
        pos = next;
    }
}

VCM::CString ExpandIssueTokens(const VCM::CString& text, const VCM::CString& os)
{
    VCM::CString out;
    size_t start = text.find(L'%');
    if (start == wxString::npos)
        return text;
    out = text.substr(0, start);
    while (start != wxString::npos)
    {
        const size_t close = text.find(L'%', start + 1);
        if (close == wxString::npos)
        {
            out += text.substr(start);
            break;
        }
        const wxString token = text.substr(start, close - start);
        if (token.CmpNoCase(L"%OS") == 0)
        {
            if (!out.empty() && out.Last() == L'%')
                out += token.substr(1) + L"%";
            else
                out += os;
            start = text.find(L'%', close + 1);
            out += text.substr(close + 1,
                               start == wxString::npos ? wxString::npos : start - close - 1);
        }
        else
        {
            out += token;
            start = close;
        }
    }
    return out;
}

void ReadIssue(VCM::CBuffer& msg, TIssue& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.ID);
    msg.Get(rec.Reference);
    msg.Get(rec.TypeID);
    msg.Get(rec.StateID);
    msg.Get(rec.OwnerID);
    msg.Get(rec.ReviewChangeID);
    msg.Get(rec.FieldValues);
    rec.HasChildren = gates.m_bIssueFlags && GetFlag(msg);
    rec.HasParent = gates.m_bIssueFlags && GetFlag(msg);
}

// Issue type.

bool TIssueType::operator==(const TIssueType& other) const
{
    return ID == other.ID && Name == other.Name && ReferenceFormat == other.ReferenceFormat &&
           CreationActionID == other.CreationActionID && DisplayFieldID == other.DisplayFieldID &&
           DefaultSubmitActionID == other.DefaultSubmitActionID &&
           SameArray(ChildCreators, other.ChildCreators) && SameArray(ChildTypes, other.ChildTypes);
}

void ReadIssueType(VCM::CBuffer& msg, TIssueType& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.ID);
    msg.Get(rec.Name);
    msg.Get(rec.ReferenceFormat);
    msg.Get(rec.CreationActionID);
    msg.Get(rec.DisplayFieldID);
    msg.Get(rec.DefaultSubmitActionID);
    rec.ChildCreators.RemoveAll(false);
    rec.ChildTypes.RemoveAll(false);
    if (gates.m_bTypeLists)
    {
        msg.Get(rec.ChildCreators);
        msg.Get(rec.ChildTypes);
    }
}

// Issue field.

VCM::CString TIssueField::GetTypeDescription(VDB::TIssueValueType type)
{
    static const wchar_t* const names[] = {L"Text",   L"Number", L"Boolean",
                                           L"Custom", L"Date",   L"Users"};
    return type <= VDB::kIssueValueUsers ? VCM::CString(names[type]) : VCM::CString(L"[Unknown]");
}

TIssueField& TIssueField::operator=(const TIssueField& other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    TypeID = other.TypeID;
    Name = other.Name;
    Label = other.Label;
    DefaultValue = other.DefaultValue;
    ValueType = other.ValueType;
    MultiLine = other.MultiLine;
    MaxChars = other.MaxChars;
    MinValue = other.MinValue;
    MaxValue = other.MaxValue;
    CustomValues = other.CustomValues;
    return *this;
}

bool TIssueField::GetFirstEnumValue(VCM::CString& value)
{
    m_nEnumPos = 0;
    return GetNextEnumValue(value);
}

bool TIssueField::GetNextEnumValue(VCM::CString& value)
{
    value.clear();
    // A separator at the very end adds no empty value.
    if (m_nEnumPos >= CustomValues.length())
        return false;
    const size_t end = CustomValues.find(L';', m_nEnumPos);
    if (end == wxString::npos)
    {
        value = CustomValues.substr(m_nEnumPos);
        m_nEnumPos = CustomValues.length();
    }
    else
    {
        value = CustomValues.substr(m_nEnumPos, end - m_nEnumPos);
        m_nEnumPos = end + 1;
    }
    return true;
}

void ReadIssueField(VCM::CBuffer& msg, TIssueField& rec)
{
    msg.Get(rec.ID);
    msg.Get(rec.TypeID);
    msg.Get(rec.Name);
    msg.Get(rec.Label);
    msg.Get(rec.DefaultValue);
    rec.ValueType = static_cast<VDB::TIssueValueType>(GetByte(msg));
    rec.MultiLine = GetFlag(msg);
    msg.Get(rec.MaxChars);
    msg.Get(rec.MinValue);
    msg.Get(rec.MaxValue);
    msg.Get(rec.CustomValues);
}

void WriteIssueField(VCM::CBuffer& msg, const TIssueField& rec, bool withID)
{
    if (withID)
        msg.Add(rec.ID);
    msg.Add(rec.TypeID);
    msg.Add(rec.Name);
    msg.Add(rec.Label);
    msg.Add(rec.DefaultValue);
    msg.Add(static_cast<unsigned char>(rec.ValueType));
    msg.Add(static_cast<unsigned char>(rec.MultiLine ? 1 : 0));
    msg.Add(rec.MaxChars);
    msg.Add(rec.MinValue);
    msg.Add(rec.MaxValue);
    msg.Add(rec.CustomValues);
}

// States and actions.

void ReadIssueState(VCM::CBuffer& msg, TIssueState& rec)
{
    msg.Get(rec.ID);
    msg.Get(rec.TypeID);
    msg.Get(rec.Name);
    msg.Get(rec.Label);
    rec.Image = GetByte(msg);
    rec.Active = GetFlag(msg);
    rec.ChangeAccept = GetFlag(msg);
    msg.Get(rec.ActivationActionID);
    msg.Get(rec.EditableFields);
    msg.Get(rec.ValidActions);
}

void WriteIssueState(VCM::CBuffer& msg, const TIssueState& rec, bool withID)
{
    if (withID)
        msg.Add(rec.ID);
    msg.Add(rec.TypeID);
    msg.Add(rec.Name);
    msg.Add(rec.Label);
    msg.Add(static_cast<unsigned char>(rec.Image));
    msg.Add(static_cast<unsigned char>(rec.Active ? 1 : 0));
    msg.Add(static_cast<unsigned char>(rec.ChangeAccept ? 1 : 0));
    msg.Add(rec.ActivationActionID);
    msg.Add(rec.EditableFields);
    msg.Add(rec.ValidActions);
}

void ReadIssueAction(VCM::CBuffer& msg, TIssueAction& rec)
{
    msg.Get(rec.ID);
    msg.Get(rec.TypeID);
    msg.Get(rec.Name);
    msg.Get(rec.Label);
    rec.NeedsDescription = GetFlag(msg);
    msg.Get(rec.EndStateID);
    rec.EndUserType = GetByte(msg);
    rec.RejectChanges = GetFlag(msg);
    rec.RequiresChange = GetFlag(msg);
    rec.RequiresTime = GetFlag(msg);
    msg.Get(rec.EndUsers);
    msg.Get(rec.Operators);
    msg.Get(rec.MandatoryFields);
    msg.Get(rec.NotifiedUsers);
}

void WriteIssueAction(VCM::CBuffer& msg, const TIssueAction& rec, bool withID)
{
    if (withID)
        msg.Add(rec.ID);
    msg.Add(rec.TypeID);
    msg.Add(rec.Name);
    msg.Add(rec.Label);
    msg.Add(static_cast<unsigned char>(rec.NeedsDescription ? 1 : 0));
    msg.Add(rec.EndStateID);
    msg.Add(static_cast<unsigned char>(rec.EndUserType));
    msg.Add(static_cast<unsigned char>(rec.RejectChanges ? 1 : 0));
    msg.Add(static_cast<unsigned char>(rec.RequiresChange ? 1 : 0));
    msg.Add(static_cast<unsigned char>(rec.RequiresTime ? 1 : 0));
    msg.Add(rec.EndUsers);
    msg.Add(rec.Operators);
    msg.Add(rec.MandatoryFields);
    msg.Add(rec.NotifiedUsers);
}

// Forms.

void ReadIssueForm(VCM::CBuffer& msg, TIssueForm& rec)
{
    msg.Get(rec.ID);
    msg.Get(rec.TypeID);
    msg.Get(rec.Title);
    msg.Get(rec.Order);
    rec.NewIssuePage = GetFlag(msg);
    msg.Get(rec.Width);
    msg.Get(rec.Height);
    rec.UseBackgroundColour = GetFlag(msg);
    msg.Get(rec.BackgroundRed);
    msg.Get(rec.BackgroundGreen);
    msg.Get(rec.BackgroundBlue);
}

void ReadIssueFormCtrl(VCM::CBuffer& msg, TIssueFormCtrl& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.ID);
    msg.Get(rec.FormID);
    msg.Get(rec.Extra);
    msg.Get(rec.FieldID);
    msg.Get(rec.ExtraText);
    msg.Get(rec.Text);
    msg.Get(rec.X);
    msg.Get(rec.Y);
    msg.Get(rec.Width);
    msg.Get(rec.Height);
    rec.Kind = GetByte(msg);
    rec.UseTextColour = GetFlag(msg);
    msg.Get(rec.TextRed);
    msg.Get(rec.TextGreen);
    msg.Get(rec.TextBlue);
    rec.UseBackgroundColour = GetFlag(msg);
    msg.Get(rec.BackgroundRed);
    msg.Get(rec.BackgroundGreen);
    msg.Get(rec.BackgroundBlue);
    rec.UseFont = GetFlag(msg);
    msg.Get(rec.FontSize);
    msg.Get(rec.FontFace);
    msg.Get(rec.FontStyle);
    msg.Get(rec.FontWeight);
    msg.Get(rec.Style);
    rec.TenthUnits = gates.m_bTenthUnits && GetFlag(msg);
}

void WriteIssueFormCtrl(VCM::CBuffer& msg, const TIssueFormCtrl& rec, bool withID,
                        const TIssueWireGates& gates)
{
    if (withID)
        msg.Add(rec.ID);
    msg.Add(rec.FormID);
    msg.Add(rec.Extra);
    msg.Add(rec.FieldID);
    msg.Add(rec.ExtraText);
    msg.Add(rec.Text);
    msg.Add(rec.X);
    msg.Add(rec.Y);
    msg.Add(rec.Width);
    msg.Add(rec.Height);
    msg.Add(static_cast<unsigned char>(rec.Kind));
    const unsigned char colours[] = {static_cast<unsigned char>(rec.UseTextColour ? 1 : 0),
                                     rec.TextRed,
                                     rec.TextGreen,
                                     rec.TextBlue,
                                     static_cast<unsigned char>(rec.UseBackgroundColour ? 1 : 0),
                                     rec.BackgroundRed,
                                     rec.BackgroundGreen,
                                     rec.BackgroundBlue,
                                     static_cast<unsigned char>(rec.UseFont ? 1 : 0),
                                     rec.FontSize};
    for (unsigned char byte : colours)
        msg.Add(byte);
    msg.Add(rec.FontFace);
    msg.Add(rec.FontStyle);
    msg.Add(rec.FontWeight);
    msg.Add(rec.Style);
    if (gates.m_bTenthUnits)
        msg.Add(rec.TenthUnits);
}

// History, requirements, templates.

void ReadIssueHistory(VCM::CBuffer& msg, TIssueHistory& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.ID);
    msg.Get(rec.IssueID);
    msg.Get(rec.ChangeID);
    msg.Get(rec.ActionID);
    msg.Get(rec.UserID);
    msg.Get(rec.Extra);
    msg.Get(rec.ExtraData);
    msg.Get(rec.Description);
    if (gates.m_bTimeText)
        msg.Get(rec.TimeSpent);
    else
    {
        int hours = 0;
        msg.Get(hours);
        rec.TimeSpent = VCM::CString().Format(L"%d", hours);
    }
    msg.Get(rec.Timestamp);
}

void ReadIssuePermission(VCM::CBuffer& msg, TIssuePermission& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.UserID);
    GetShortUIntArray(msg, rec.TypeIDs);
    rec.MergedIssuesAcceptable = gates.m_bRequirementFlags && GetFlag(msg);
    rec.FullyMergedRequired = gates.m_bRequirementFlags && GetFlag(msg);
}

bool WriteIssuePermission(VCM::CBuffer& msg, const TIssuePermission& rec,
                          const TIssueWireGates& gates)
{
    if (rec.TypeIDs.GetCount() > 0xFFFF)
        return false;
    msg.Add(rec.UserID);
    msg.Add(static_cast<unsigned short>(rec.TypeIDs.GetCount()));
    for (int i = 0; i < rec.TypeIDs.GetCount(); ++i)
        msg.Add(rec.TypeIDs[i]);
    if (gates.m_bRequirementFlags)
    {
        msg.Add(static_cast<unsigned char>(rec.MergedIssuesAcceptable ? 1 : 0));
        msg.Add(static_cast<unsigned char>(rec.FullyMergedRequired ? 1 : 0));
    }
    return true;
}

void ReadIssueTemplate(VCM::CBuffer& msg, TIssueTemplate& rec)
{
    rec = TIssueTemplate();
    msg.Get(rec.Name);
    unsigned int groups = 0;
    msg.Get(groups);
    for (unsigned int i = 0; i < groups; ++i)
    {
        unsigned int id = 0;
        VCM::CString name, description;
        msg.Get(id);
        msg.Get(name);
        msg.Get(description);
        rec.GroupIDs.Add(id);
        rec.GroupNames.Add(name);
        rec.GroupDescriptions.Add(description);
    }
    unsigned int fields = 0;
    msg.Get(fields);
    for (unsigned int i = 0; i < fields; ++i)
    {
        unsigned int id = 0;
        VCM::CString name, description, values;
        msg.Get(id);
        msg.Get(name);
        msg.Get(description);
        msg.Get(values);
        rec.FieldIDs.Add(id);
        rec.FieldNames.Add(name);
        rec.FieldDescriptions.Add(description);
        rec.FieldValues.Add(values);
    }
}

// Views.

void ReadIssueView(VCM::CBuffer& msg, TIssueView& rec, const TIssueWireGates& gates)
{
    msg.Get(rec.ID);
    msg.Get(rec.ParentID);
    msg.Get(rec.Name);
    rec.IsView = GetFlag(msg);
    const unsigned int count = GetByte(msg);
    rec.TypeIDs.RemoveAll(false);
    rec.Filters.RemoveAll(false);
    for (unsigned int i = 0; i < count; ++i)
    {
        unsigned int type = 0;
        VCM::CString filter;
        msg.Get(type);
        msg.Get(filter);
        rec.TypeIDs.Add(type);
        rec.Filters.Add(filter);
    }
    msg.Get(rec.Permissions);
    if (gates.m_bTopLevelOnly)
        rec.TopLevelOnly = GetFlag(msg);
}

bool WriteIssueView(VCM::CBuffer& msg, const TIssueView& rec, const TIssueWireGates& gates)
{
    if (rec.TypeIDs.GetCount() > 0xFF || rec.TypeIDs.GetCount() != rec.Filters.GetCount())
        return false;
    msg.Add(rec.ID);
    msg.Add(rec.ParentID);
    msg.Add(rec.Name);
    msg.Add(static_cast<unsigned char>(rec.IsView ? 1 : 0));
    msg.Add(static_cast<unsigned char>(rec.TypeIDs.GetCount()));
    for (int i = 0; i < rec.TypeIDs.GetCount(); ++i)
    {
        msg.Add(rec.TypeIDs[i]);
        msg.Add(rec.Filters[i]);
    }
    if (gates.m_bTopLevelOnly)
        msg.Add(rec.TopLevelOnly);
    return true;
}

} // namespace TARNIX::VRO
