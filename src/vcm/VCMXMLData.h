#pragma once

#include "vcm/VCMBuffer.h"

namespace TARNIX::VCM
{

class CFilePath;
class CTimestamp;

// Builds XML text line by line into the data part of a message buffer (after its 8-byte
// header, UTF-8, no length prefix): one element per line, indented by one TAB per level, each
// line ended by a line feed. "Begin" operations raise the level after their line; AddEndTag
// lowers it (never below 0) before its line. Begin and end operations are balanced by the
// caller; nothing checks that an end tag matches the open element.
//
// Texts and attribute values are escaped ("&", "<", ">" and in attribute values the double
// quote), so the result is well-formed XML whatever the caller's data. Identifiers and
// references are unsigned decimals.
class CXMLData : public CBuffer
{
public:
    explicit CXMLData(int level);
    virtual ~CXMLData();

    void IncrementIndent();
    // Level - 1, never below 0.
    void DecrementIndent();
    int GetLevel() const { return m_nLevel; }

    void AddBeginTag(const wchar_t* name);
    void AddEndTag(const wchar_t* name);
    // Start tags with the attribute id="<prefix>-<a>[-<b>[-<c>]]".
    void AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a);
    void AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a, unsigned int b);
    void AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a, unsigned int b,
                       unsigned int c);
    // The root start tag "Tarnix" naming the schema of the document.
    void AddBeginTarnixTag(const wchar_t* schemaLocation);
    void AddBeginChangeItemTag(unsigned int changeset, unsigned int item);
    void AddBeginFileRevTag(unsigned int file, unsigned int stream, unsigned int revision);
    void AddBeginFolderRevTag(unsigned int folder, unsigned int stream, unsigned int revision);

    void AddSimpleTextElement(const wchar_t* name, const wchar_t* text);
    void AddSimpleNumberElement(const wchar_t* name, unsigned int value);
    void AddSimpleBoolElement(const wchar_t* name, bool value);
    // Text with a double quote, ampersand, angle bracket or backslash is written escaped and
    // enclosed in double quotes; any other text as a simple text element.
    void AddFormattedTextElement(const wchar_t* name, const wchar_t* text);
    // "%Y-%m-%dT%H:%M:%S" in local time.
    void AddLocalDateTimeElement(const wchar_t* name, const CTimestamp& time);
    // One "Item" element per path item inside the named element.
    void AddPathElement(const wchar_t* name, const CFilePath& path);
    // Empty elements with the attribute id or refid.
    void AddIDElement(const wchar_t* name, const wchar_t* prefix, unsigned int a);
    void AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a);
    void AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a, unsigned int b);
    void AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a, unsigned int b,
                       unsigned int c);
    // Nothing when either number is 0.
    void AddChangeItemRefElement(const wchar_t* name, unsigned int changeset, unsigned int item);
    void AddFileRevRefElement(const wchar_t* name, unsigned int file, unsigned int stream,
                              unsigned int revision);
    void AddFolderRevRefElement(const wchar_t* name, unsigned int folder, unsigned int stream,
                                unsigned int revision);

    // Enumerations written as their names; a value without a name writes nothing.
    // 0 FileAdd, 1 FileEdit, 2 FolderAdd, 3 FileDelete, 4 FolderDelete.
    void AddChangeItemTypeElement(const wchar_t* name, unsigned int type);
    // A policy value type (TARNIX::VDB::TPolicyValueType): 0 Bool, any other String.
    void AddPolicyTypeElement(const wchar_t* name, unsigned int type);
    // An issue field value type (TARNIX::VDB::TIssueValueType): 0 String, 1 Integer, 2 Bool,
    // 3 and 5 Enum, 4 Date.
    void AddIssueFieldValueTypeElement(const wchar_t* name, unsigned int type);
    // An issue action end-user kind (TARNIX::VDB::TIssueActionEndUserType): 0 UserOrGroup,
    // 1 Group, 2 User.
    void AddIssueActionEndUserTypeElement(const wchar_t* name, unsigned int type);
    // 0 All, -1 ActionPerformer, -2 IssueOwner, -3 None; real user numbers write nothing.
    void AddLogicalUserElement(const wchar_t* name, unsigned int user);
    // A project's stream state (TARNIX::VDB::TStreamState): 0 InProgress when started, else
    // Open; 1 Completed; 2 Closed; 3 Rejected; any other [UNKNOWN].
    void AddProjectStateElement(const wchar_t* name, unsigned int state, bool started);

private:
    void SetLevel(int level);
    // Appends the indent, the line and a line feed.
    void WriteLine(const CString& line);
    void AddIDAttributeTag(const wchar_t* name, const wchar_t* attribute, const CString& id,
                           bool empty);

    int m_nLevel;        // nesting depth; never below 0
    CString m_strIndent; // m_nLevel TAB characters, rebuilt when the level changes
};

} // namespace TARNIX::VCM
