#pragma once

// The records of the issue tracker as the server sends them, and their wire forms. Every list
// of the tracker (issues, issue types, fields, states, actions, forms and their controls,
// history, requirements, templates and views) reads its records with the readers below.
//
// Encodings are those of CBuffer: u8/u16/u32 big-endian, string = u16 byte count and UTF-8,
// property list = u16 length and entries, array of u32 = u32 count and the values. A "flag"
// is one byte, any value other than 0 meaning true.
//
// Issue (message 1 of the issue list):
// | field               | form           | present                    |
// |---------------------|----------------|----------------------------|
// | ID                  | u32            | always                     |
// | reference           | string         | always                     |
// | issue type, state,  | u32 each       | always                     |
// | owner, review change|                |                            |
// | field values        | property list  | always                     |
// | has children, parent| flag each      | server 2007.1.0 and later  |
//
// Issue type (message 1 of the issue type list): ID u32, name string, reference format
// string, creation action u32, display field u32, default submit action u32, then from
// 2007.1 the child creation users and the valid child types (array of u32 each).
//
// Issue field: ID u32, issue type u32, name, label, default value (strings), value type u8,
// multi-line flag, maximum characters u32, minimum and maximum value (signed 32-bit, two's
// complement), custom values string.
//
// Issue state: ID u32, issue type u32, name, label (strings), image u8, active flag, change
// accept flag, activation action u32, editable fields and valid actions (u32 count, u32 IDs).
//
// Issue action: ID u32, issue type u32, name, label (strings), needs description flag, end
// state u32, end-user type u8, reject changes, requires change, requires time (flags), then
// the end users, operators, mandatory fields and notified users (u32 count, u32 IDs each).
//
// Issue form: ID u32, TypeID u32, Title string, Order u16, NewIssuePage flag, Width u16,
// Height u16, UseBackgroundColour flag, then red, green and blue u8.
//
// Issue form control: ID u32, FormID u32, Extra u16, FieldID u32, ExtraText string, Text
// string, X, Y, Width, Height u16 each, Kind u8, UseTextColour flag, text red, green, blue u8,
// UseBackgroundColour flag, background red, green, blue u8, UseFont flag, FontSize u8,
// FontFace string, FontStyle u8, FontWeight u8, Style u32, and from 2006.1 the TenthUnits
// flag. An add sends the same without the leading ID.
//
// Issue history entry: ID, IssueID, ChangeID, ActionID, UserID, Extra (u32 each), ExtraData
// byte block, Description string, TimeSpent (string from 2007.3, before it a u32 shown in
// decimal), Timestamp.
//
// Issue requirement: UserID u32, u16 count n, n issue type IDs u32, then from 2004.4 the
// MergedIssuesAcceptable and FullyMergedRequired flags.
//
// Issue type template: Name string; u32 group count, then per group ID u32, name, description
// (strings); u32 field count, then per field ID u32, name, description, values (strings).
//
// Issue view: ID u32, ParentID u32, Name string, IsView u8, u8 count n, n times (issue type
// u32, condition text string); the server then sends Permissions u32; from 2007.1 both sides
// send TopLevelOnly as a flag. The client never sends Permissions.
//
// Reading rules:
// 1. A reader takes exactly the fields its record has at the gates given and throws
//    EBufferCorruption (or EBufferEncodingError for text that is not UTF-8) when the message
//    ends early; the record is then unusable and the caller drops it.
// 2. Counts are never used to reserve memory: each element is read, and thereby checked to be
//    there, before it is added.
// 3. A writer refuses (false, nothing usable written) a record whose counts do not fit the
//    width of their wire count, or whose parallel arrays differ in length.

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBIssueTypes.h"

#include <cstdint>

namespace TARNIX::VCM
{
class CBuffer;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

// Field IDs of the issue's own values in conditions and property bags.
constexpr unsigned int kIssueFieldID = 0x10000;
constexpr unsigned int kIssueFieldType = 0x20000;
constexpr unsigned int kIssueFieldState = 0x30000;
constexpr unsigned int kIssueFieldOwner = 0x40000;

// The optional fields a server sends, by its version.
struct TIssueWireGates
{
    bool m_bIssueFlags = true;       // 2007.1.0: issue has-children and has-parent flags
    bool m_bTypeLists = true;        // 2007.1: issue type child lists
    bool m_bTenthUnits = true;       // 2006.1: form control TenthUnits
    bool m_bTimeText = true;         // 2007.3: history TimeSpent as text
    bool m_bRequirementFlags = true; // 2004.4: requirement flags
    bool m_bTopLevelOnly = true;     // 2007.1: view TopLevelOnly

    // The gates of the proxy's server; all closed when its version cannot be read.
    static TIssueWireGates FromProxy(VRM::IConnectionProxyBase* proxy);
};

struct TIssue
{
    unsigned int ID = 0;             // 0 for an issue not yet created
    VCM::CString Reference;          // the issue's reference text
    unsigned int TypeID = 0;         // issue type
    unsigned int StateID = 0;        // state
    unsigned int OwnerID = 0;        // user or group owning it
    unsigned int ReviewChangeID = 0; // changeset the issue reviews
    bool HasChildren = false;        // false from servers before 2007.1.0
    bool HasParent = false;          // likewise
    VCM::CProperties FieldValues;    // one text per field, numbered by the field ID's low 16 bits

    // Every field but the field values; the reference exactly.
    bool operator==(const TIssue& other) const;
    bool operator!=(const TIssue& other) const { return !operator==(other); }

    // The field's text, empty when it has none; expand replaces "%OS%" by the system's name.
    bool GetFieldValue(unsigned int field, VCM::CString& value, bool expand) const;
    void SetFieldValue(unsigned int field, const VCM::CString& value);
    // Copies every text of values in, keeping the fields values does not name.
    void UpdateFieldValues(const VCM::CProperties& values);
    const VCM::CProperties& GetFieldValues() const { return FieldValues; }
    void SetFieldValues(const VCM::CProperties& values) { FieldValues = values; }
};

// The "%OS%" expansion of GetFieldValue, with the system description given.
VCM::CString ExpandIssueTokens(const VCM::CString& text, const VCM::CString& os);

struct TIssueType
{
    unsigned int ID = 0;
    VCM::CString Name;
    VCM::CString ReferenceFormat;            // from which issue references are built
    unsigned int CreationActionID = 0;       // action creating issues of the type
    unsigned int DisplayFieldID = 0;         // field shown for its issues
    unsigned int DefaultSubmitActionID = 0;  // action proposed on submit
    VCM::CArray<unsigned int> ChildCreators; // users and groups that may add children
    VCM::CArray<unsigned int> ChildTypes;    // issue types allowed as children

    bool operator==(const TIssueType& other) const;
    bool operator!=(const TIssueType& other) const { return !operator==(other); }
};

struct TIssueField
{
    unsigned int ID = 0;     // below 0x10000
    unsigned int TypeID = 0; // issue type owning the field
    VCM::CString Name;
    VCM::CString Label;
    VCM::CString DefaultValue;
    VDB::TIssueValueType ValueType = VDB::kIssueValueNone; // any received byte is kept
    bool MultiLine = false;
    unsigned int MaxChars = 0; // limit of a text field
    int MinValue = 0;          // limits of a number field
    int MaxValue = 0;
    VCM::CString CustomValues; // values of a custom field, separated by ";"

    // "[Unknown]" above 5.
    static VCM::CString GetTypeDescription(VDB::TIssueValueType type);
    // Walk of the custom values; false with an empty value when none is left.
    bool GetFirstEnumValue(VCM::CString& value);
    bool GetNextEnumValue(VCM::CString& value);

    TIssueField() = default;
    TIssueField(const TIssueField& other) { *this = other; }
    // Copies every field but the walk position.
    TIssueField& operator=(const TIssueField& other);

private:
    size_t m_nEnumPos = 0; // start of the next custom value; past the text when done
};

struct TIssueState
{
    unsigned int ID = 0;
    unsigned int TypeID = 0;
    VCM::CString Name;
    VCM::CString Label;
    unsigned int Image = 0;                   // image number; one byte on the wire
    bool Active = true;                       // an issue here may be a user's active issue
    bool ChangeAccept = false;                // the state's second option flag
    unsigned int ActivationActionID = 0;      // action performed on activation
    VCM::CArray<unsigned int> EditableFields; // fields the user may edit in the state
    VCM::CArray<unsigned int> ValidActions;   // actions allowed in the state
};

// Special members of the user lists of an action.
constexpr unsigned int kIssueEveryone = 0;
constexpr unsigned int kIssueOperator = 0xFFFFFFFF;
constexpr unsigned int kIssueOwner = 0xFFFFFFFE;
constexpr unsigned int kIssueNobody = 0xFFFFFFFD;

struct TIssueAction
{
    unsigned int ID = 0;
    unsigned int TypeID = 0;
    VCM::CString Name;
    VCM::CString Label;
    unsigned int EndStateID = 0;
    unsigned int EndUserType = 0; // 0 users and groups, 1 groups only, 2 users only; one byte
    VCM::CArray<unsigned int> EndUsers;
    VCM::CArray<unsigned int> Operators;
    VCM::CArray<unsigned int> MandatoryFields;
    VCM::CArray<unsigned int> NotifiedUsers;
    bool NeedsDescription = false;
    bool RejectChanges = false;
    bool RequiresChange = false;
    bool RequiresTime = false;
};

struct TIssueForm
{
    unsigned int ID = 0;
    unsigned int TypeID = 0;
    VCM::CString Title;
    unsigned short Order = 0; // ascending among the type's pages
    bool NewIssuePage = false;
    unsigned short Width = 0;
    unsigned short Height = 0;
    bool UseBackgroundColour = false;
    unsigned char BackgroundRed = 0;
    unsigned char BackgroundGreen = 0;
    unsigned char BackgroundBlue = 0;
};

struct TIssueFormCtrl
{
    unsigned int ID = 0;
    unsigned int FormID = 0;
    unsigned short Extra = 0; // carried, not interpreted
    unsigned int FieldID = 0; // 0: none
    VCM::CString ExtraText;   // carried, not interpreted
    VCM::CString Text;
    unsigned short X = 0; // bit 15 set: dialog units
    unsigned short Y = 0;
    unsigned short Width = 0;
    unsigned short Height = 0;
    unsigned int Kind = 0; // 1 label, 2 text, 4 check box, 5 choice, 6 list, 7 date; one byte
    bool UseTextColour = false;
    unsigned char TextRed = 0;
    unsigned char TextGreen = 0;
    unsigned char TextBlue = 0;
    bool UseBackgroundColour = false;
    unsigned char BackgroundRed = 0;
    unsigned char BackgroundGreen = 0;
    unsigned char BackgroundBlue = 0;
    bool UseFont = false;
    unsigned char FontSize = 0;
    VCM::CString FontFace;
    unsigned char FontStyle = 0;
    unsigned char FontWeight = 0;
    unsigned int Style = 0;
    bool TenthUnits = false; // false from servers before 2006.1
};

struct TIssueHistory
{
    unsigned int ID = 0;
    unsigned int IssueID = 0;
    unsigned int ChangeID = 0; // 0: none
    unsigned int ActionID = 0;
    unsigned int UserID = 0;
    unsigned int Extra = 0;     // carried, not interpreted
    VCM::CBinaryData ExtraData; // carried, not interpreted
    VCM::CString Description;
    VCM::CString TimeSpent; // hours, as text
    VCM::CTimestamp Timestamp;
};

struct TIssuePermission
{
    unsigned int UserID = 0;           // group or user; 0 everyone
    VCM::CArray<unsigned int> TypeIDs; // at most 65535 (a u16 count on the wire)
    bool MergedIssuesAcceptable = false;
    bool FullyMergedRequired = false;
};

struct TIssueTemplate
{
    VCM::CString Name;
    VCM::CArray<unsigned int> GroupIDs; // template-side group IDs
    VCM::CArray<VCM::CString> GroupNames;
    VCM::CArray<VCM::CString> GroupDescriptions;
    VCM::CArray<unsigned int> MappedGroupIDs; // chosen by the client, parallel to GroupIDs
    VCM::CArray<unsigned int> FieldIDs;
    VCM::CArray<VCM::CString> FieldNames;
    VCM::CArray<VCM::CString> FieldDescriptions;
    VCM::CArray<VCM::CString> FieldValues;
    VCM::CArray<VCM::CString> NewFieldValues; // chosen by the client, parallel to FieldIDs
};

struct TIssueView
{
    unsigned int ID = 0;
    unsigned int ParentID = 0; // 0: top level
    VCM::CString Name;
    bool IsView = true;                // false for a folder
    VCM::CArray<unsigned int> TypeIDs; // at most 255 (a u8 count on the wire)
    VCM::CArray<VCM::CString> Filters; // one condition text per entry of TypeIDs
    unsigned int Permissions = 0;      // the user's bits, as the server reports them
    bool TopLevelOnly = false;
};

// Readers (reading rules 1 and 2).
void ReadIssue(VCM::CBuffer& msg, TIssue& rec, const TIssueWireGates& gates);
void ReadIssueType(VCM::CBuffer& msg, TIssueType& rec, const TIssueWireGates& gates);
void ReadIssueField(VCM::CBuffer& msg, TIssueField& rec);
void ReadIssueState(VCM::CBuffer& msg, TIssueState& rec);
void ReadIssueAction(VCM::CBuffer& msg, TIssueAction& rec);
void ReadIssueForm(VCM::CBuffer& msg, TIssueForm& rec);
void ReadIssueFormCtrl(VCM::CBuffer& msg, TIssueFormCtrl& rec, const TIssueWireGates& gates);
void ReadIssueHistory(VCM::CBuffer& msg, TIssueHistory& rec, const TIssueWireGates& gates);
void ReadIssuePermission(VCM::CBuffer& msg, TIssuePermission& rec, const TIssueWireGates& gates);
void ReadIssueTemplate(VCM::CBuffer& msg, TIssueTemplate& rec);
void ReadIssueView(VCM::CBuffer& msg, TIssueView& rec, const TIssueWireGates& gates);

// Writers (rule 3).
void WriteIssueField(VCM::CBuffer& msg, const TIssueField& rec, bool withID);
void WriteIssueState(VCM::CBuffer& msg, const TIssueState& rec, bool withID);
void WriteIssueAction(VCM::CBuffer& msg, const TIssueAction& rec, bool withID);
void WriteIssueFormCtrl(VCM::CBuffer& msg, const TIssueFormCtrl& rec, bool withID,
                        const TIssueWireGates& gates);
bool WriteIssuePermission(VCM::CBuffer& msg, const TIssuePermission& rec,
                          const TIssueWireGates& gates);
bool WriteIssueView(VCM::CBuffer& msg, const TIssueView& rec, const TIssueWireGates& gates);

} // namespace TARNIX::VRO
