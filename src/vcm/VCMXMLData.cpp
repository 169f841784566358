/*
 * Turns names, numbers and texts into lines of XML and appends them to the CBuffer that CXMLData
 * derives from. The Add methods build a complete line and hand it to WriteLine, which puts the
 * current indent in front. Begin methods raise the nesting level and AddEndTag lowers it, so calls
 * have to come in document order. Begin methods write id attributes and reference methods write
 * refid attributes through the same Id helpers, so a reference matches its target when prefix,
 * numbers and their order agree.
 */
#include "vcm/VCMXMLData.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VCM
{

namespace
{

// Text content: the three characters that could end or open markup.
CString EscapeText(const wchar_t* text)
{
    CString out;
    // A null text counts as empty. The single pass reads only the source, so the ampersands it
    // adds are not escaped again: "AT&T" becomes "AT&amp;T".
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        switch (*p)
        {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        default:
            out += *p;
        }
    return out;
}

// Attribute values in double quotes.
CString EscapeAttribute(const wchar_t* text)
{
    CString out;
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        switch (*p)
        {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        // Replaced because it would end the value early; a single quote may stay, as the values
        // stand between double quotes.
        case L'"':
            out += L"&quot;";
            break;
        default:
            out += *p;
        }
    return out;
}

// Joins prefix and number with a hyphen: "user" and 7 give "user-7", and a null prefix gives "-7".
CString Id(const wchar_t* prefix, unsigned int a)
{
    CString id;
    id.Format(L"%s-%u", prefix ? prefix : L"", a);
    return id;
}

CString Id(const wchar_t* prefix, unsigned int a, unsigned int b)
{
    CString id;
    id.Format(L"%s-%u-%u", prefix ? prefix : L"", a, b);
    return id;
}

// The numbers keep the order of the arguments: "filerev", 12, 3, 5 gives "filerev-12-3-5".
CString Id(const wchar_t* prefix, unsigned int a, unsigned int b, unsigned int c)
{
    CString id;
    id.Format(L"%s-%u-%u-%u", prefix ? prefix : L"", a, b, c);
    return id;
}

} // namespace

CXMLData::CXMLData(int level) : m_nLevel(0)
{
    // Builds the indent as well and turns a negative level into 0, so both members agree from the
    // start.
    SetLevel(level);
}

CXMLData::~CXMLData() = default;

// Later changes of m_nLevel go through here too, which keeps m_strIndent at exactly that many
// TABs.
void CXMLData::SetLevel(int level)
{
    m_nLevel = level > 0 ? level : 0;
    m_strIndent = m_nLevel > 0 ? CString(L'\t', m_nLevel) : CString();
}

void CXMLData::IncrementIndent()
{
    SetLevel(m_nLevel + 1);
}

void CXMLData::DecrementIndent()
{
    // At level 0 this passes -1, which SetLevel turns back into 0.
    SetLevel(m_nLevel - 1);
}

// The indent goes in front of the line only. A line feed inside a text is kept, so the rest of
// that text starts without an indent.
void CXMLData::WriteLine(const CString& line)
{
    CString full = m_strIndent;
    full += line;
    full += L"\n";
    AppendUnicodeTextData(full.wc_str(), full.length());
}

void CXMLData::AddBeginTag(const wchar_t* name)
{
    CString line;
    line.Format(L"<%s>", name);
    // Written before the level rises, so the tag stands at its parent's depth: from level 1 it
    // follows one TAB and its children follow two.
    WriteLine(line);
    IncrementIndent();
}

void CXMLData::AddEndTag(const wchar_t* name)
{
    // Lowered first, so that the end tag lines up with its start tag: after children at level 2 it
    // is written at level 1.
    DecrementIndent();
    CString line;
    line.Format(L"</%s>", name);
    WriteLine(line);
}

// Shared by the id and refid methods. An empty element closes itself with the slash and leaves the
// level alone, so it takes no AddEndTag; a start tag raises the level and needs one. The id is
// escaped, while name and attribute are written as given.
void CXMLData::AddIDAttributeTag(const wchar_t* name, const wchar_t* attribute, const CString& id,
                                 bool empty)
{
    CString line;
    line.Format(L"<%s %s=\"%s\"%s>", name, attribute, EscapeAttribute(id.wc_str()),
                empty ? L"/" : L"");
    WriteLine(line);
    if (!empty)
        IncrementIndent();
}

void CXMLData::AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a)
{
    AddIDAttributeTag(name, L"id", Id(prefix, a), false);
}

void CXMLData::AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a,
                             unsigned int b)
{
    AddIDAttributeTag(name, L"id", Id(prefix, a, b), false);
}

void CXMLData::AddBeginIDTag(const wchar_t* name, const wchar_t* prefix, unsigned int a,
                             unsigned int b, unsigned int c)
{
    AddIDAttributeTag(name, L"id", Id(prefix, a, b, c), false);
}

// Raises the level like the other begin methods, so the document has to finish with
// AddEndTag(L"Tarnix"). A null schemaLocation gives an empty attribute value.
void CXMLData::AddBeginTarnixTag(const wchar_t* schemaLocation)
{
    CString line;
    line.Format(L"<Tarnix xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                L"xsi:noNamespaceSchemaLocation=\"%s\">",
                EscapeAttribute(schemaLocation));
    WriteLine(line);
    IncrementIndent();
}

void CXMLData::AddBeginChangeItemTag(unsigned int changeset, unsigned int item)
{
    AddBeginIDTag(L"ChangesetItem", L"changeitem", changeset, item);
}

// AddFileRevRefElement uses the same prefix and the same order of numbers. The two must change
// together, or references no longer match their targets; the folder pair is bound in the same way.
void CXMLData::AddBeginFileRevTag(unsigned int file, unsigned int stream, unsigned int revision)
{
    AddBeginIDTag(L"FileRev", L"filerev", file, stream, revision);
}

void CXMLData::AddBeginFolderRevTag(unsigned int folder, unsigned int stream, unsigned int revision)
{
    AddBeginIDTag(L"FolderRev", L"folderrev", folder, stream, revision);
}

void CXMLData::AddSimpleTextElement(const wchar_t* name, const wchar_t* text)
{
    CString line;
    line.Format(L"<%s>%s</%s>", name, EscapeText(text), name);
    WriteLine(line);
}

void CXMLData::AddSimpleNumberElement(const wchar_t* name, unsigned int value)
{
    CString line;
    line.Format(L"<%s>%u</%s>", name, value, name);
    WriteLine(line);
}

void CXMLData::AddSimpleBoolElement(const wchar_t* name, bool value)
{
    AddSimpleTextElement(name, value ? L"true" : L"false");
}

void CXMLData::AddFormattedTextElement(const wchar_t* name, const wchar_t* text)
{
    const CString value(text ? text : L"");
    bool special = false;
    for (size_t i = 0; i < value.length() && !special; ++i)
    {
        const wchar_t c = value[i];
        // A backslash selects the quoted form although the loop below copies it unchanged: a\b is
        // written as "a\b", quotes included.
        special = c == L'"' || c == L'&' || c == L'<' || c == L'>' || c == L'\\';
    }
    if (!special)
    {
        AddSimpleTextElement(name, value.wc_str());
        return;
    }
    CString escaped;
    for (size_t i = 0; i < value.length(); ++i)
        switch (static_cast<wchar_t>(value[i]))
        {
        case L'"':
            escaped += L"&quot;";
            break;
        case L'&':
            escaped += L"&amp;";
            break;
        // An apostrophe does not select the quoted form by itself, so it's goes out as it is; it
        // is escaped only when another character has led here.
        case L'\'':
            escaped += L"&apos;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        default:
            escaped += static_cast<wchar_t>(value[i]);
        }
    CString line;
    // The outer quotes belong to the element's text and stay unescaped, which XML allows outside
    // attribute values. Quotes from the source appear escaped between them.
    line.Format(L"<%s>\"%s\"</%s>", name, escaped, name);
    WriteLine(line);
}

void CXMLData::AddLocalDateTimeElement(const wchar_t* name, const CTimestamp& time)
{
    AddSimpleTextElement(name, time.FormatForXMLDateTimeLocal(false).wc_str());
}

// The items stand one level deeper than the named element. A path without items still gives the
// start and end tags, on two lines.
void CXMLData::AddPathElement(const wchar_t* name, const CFilePath& path)
{
    AddBeginTag(name);
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
        AddFormattedTextElement(L"Item", path.GetItemText(i));
    AddEndTag(name);
}

void CXMLData::AddIDElement(const wchar_t* name, const wchar_t* prefix, unsigned int a)
{
    AddIDAttributeTag(name, L"id", Id(prefix, a), true);
}

void CXMLData::AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a)
{
    AddIDAttributeTag(name, L"refid", Id(prefix, a), true);
}

void CXMLData::AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a,
                             unsigned int b)
{
    AddIDAttributeTag(name, L"refid", Id(prefix, a, b), true);
}

void CXMLData::AddRefElement(const wchar_t* name, const wchar_t* prefix, unsigned int a,
                             unsigned int b, unsigned int c)
{
    AddIDAttributeTag(name, L"refid", Id(prefix, a, b, c), true);
}

void CXMLData::AddChangeItemRefElement(const wchar_t* name, unsigned int changeset,
                                       unsigned int item)
{
    if (changeset != 0 && item != 0)
        AddRefElement(name, L"changeitem", changeset, item);
}

void CXMLData::AddFileRevRefElement(const wchar_t* name, unsigned int file, unsigned int stream,
                                    unsigned int revision)
{
    AddRefElement(name, L"filerev", file, stream, revision);
}

void CXMLData::AddFolderRevRefElement(const wchar_t* name, unsigned int folder, unsigned int stream,
                                      unsigned int revision)
{
    AddRefElement(name, L"folderrev", folder, stream, revision);
}

void CXMLData::AddChangeItemTypeElement(const wchar_t* name, unsigned int type)
{
    // The type is the index, so the order of the names fixes the output. Type 3 gives FileDelete;
    // 5 fails the bound check below and writes nothing.
    static const wchar_t* const names[] = {L"FileAdd", L"FileEdit", L"FolderAdd", L"FileDelete",
                                           L"FolderDelete"};
    if (type < sizeof names / sizeof names[0])
        AddSimpleTextElement(name, names[type]);
}

void CXMLData::AddPolicyTypeElement(const wchar_t* name, unsigned int type)
{
    AddSimpleTextElement(name, type == 0 ? L"Bool" : L"String");
}

void CXMLData::AddIssueFieldValueTypeElement(const wchar_t* name, unsigned int type)
{
    // Types 3 and 5 share a name, so the output does not tell them apart. Type 6 and above write
    // nothing.
    static const wchar_t* const names[] = {L"String", L"Integer", L"Bool",
                                           L"Enum",   L"Date",    L"Enum"};
    if (type < sizeof names / sizeof names[0])
        AddSimpleTextElement(name, names[type]);
}

void CXMLData::AddIssueActionEndUserTypeElement(const wchar_t* name, unsigned int type)
{
    static const wchar_t* const names[] = {L"UserOrGroup", L"Group", L"User"};
    if (type < sizeof names / sizeof names[0])
        AddSimpleTextElement(name, names[type]);
}

void CXMLData::AddLogicalUserElement(const wchar_t* name, unsigned int user)
{
    // The special users arrive as large unsigned numbers; the cast turns 4294967295 into -1, which
    // gives ActionPerformer.
    switch (static_cast<int>(user))
    {
    case 0:
        AddSimpleTextElement(name, L"All");
        break;
    case -1:
        AddSimpleTextElement(name, L"ActionPerformer");
        break;
    case -2:
        AddSimpleTextElement(name, L"IssueOwner");
        break;
    case -3:
        AddSimpleTextElement(name, L"None");
        break;
    default:
        break; // a real user number
    }
}

void CXMLData::AddProjectStateElement(const wchar_t* name, unsigned int state, bool started)
{
    switch (state)
    {
    case 0:
        // The started flag counts for state 0 alone; the other states ignore it.
        AddSimpleTextElement(name, started ? L"InProgress" : L"Open");
        break;
    case 1:
        AddSimpleTextElement(name, L"Completed");
        break;
    case 2:
        AddSimpleTextElement(name, L"Closed");
        break;
    case 3:
        AddSimpleTextElement(name, L"Rejected");
        break;
    default:
        // Unlike the type elements with name tables, an unknown state still writes its element.
        AddSimpleTextElement(name, L"[UNKNOWN]");
        break;
    }
}

} // namespace TARNIX::VCM
