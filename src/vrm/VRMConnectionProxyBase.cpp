/*
 * Turns numbered messages into text and shows them through the display methods that a derived
 * proxy supplies. Report is the centre: it looks the entry up, fills in up to four arguments,
 * appends an exception's message, replaces leftover percent signs, picks the display method by
 * level and then calls the report hook. ParseMsgTxt shares the lookup and the filling but returns
 * the text unshown. The table is static and so shared by all proxies, while each proxy keeps its
 * own list of changes already reported.
 */
#include "vrm/VRMConnectionProxyBase.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMServerInfo.h"

#include <wx/filefn.h>

#include <cwchar>

namespace TARNIX::VRM
{

// Only the file name is fixed here; the location comes from ResetMessageTable or the first
// FindMessage. A reset therefore changes the texts of every proxy.
VCM::CMessageTable IConnectionProxyBase::s_oMessageTable(L"client-msgs.xml");

namespace
{

// Message numbers of the change notes.
constexpr TMsgID kMsgChangeAccepted = 59;
// The top two bits are the class UnknownMessage reads: 01 here, so without a table entry this
// shows as a warning, while 59 has 00 and shows as information.
constexpr TMsgID kMsgChangeRejected = 0x400000e8;

// Every "%" left in a text that is about to be shown becomes "_".
VCM::CString NeutralisePercents(VCM::CString text)
{
    // Must run after ExpandPlaceholders: before it, "%1" would become "_1" and the argument would
    // be lost.
    text.Replace(L"%", L"_");
    return text;
}

// A message the table has no text for is still shown: its identifier, at the level its class
// letter gives, with the arguments it came with.
VCM::TMessage UnknownMessage(TMsgID id, const VCM::CSmartString& a1, const VCM::CSmartString& a2,
                             const VCM::CSmartString& a3, const VCM::CSmartString& a4)
{
    VCM::TMessage message;
    message.m_strID = VCM::CMessageTable::GetStringFromID(id);
    switch (id & 0xC0000000u)
    {
    case 0x40000000u:
        message.m_nLevel = VCM::MSG_LEVEL_WARNING;
        break;
    case 0x80000000u:
        message.m_nLevel = VCM::MSG_LEVEL_ERROR;
        break;
    case 0xC0000000u:
        message.m_nLevel = VCM::MSG_LEVEL_NOTIFICATION;
        break;
    default:
        message.m_nLevel = VCM::MSG_LEVEL_INFO;
        break;
    }
    // Empty arguments are dropped from the end only, so one in the middle keeps its number: "x",
    // "", "y", "" gives last = 3 and the text ends in " %1, %2, %3", which FillIn then replaces
    // with the values.
    const VCM::CString* args[4] = {&a1, &a2, &a3, &a4};
    int last = 4;
    while (last > 0 && args[last - 1]->empty())
        --last;
    message.m_strText = L"(no text for this message)";
    for (int i = 0; i < last; ++i)
        message.m_strText += VCM::CString().Format(i == 0 ? L" %%%d" : L", %%%d", i + 1);
    return message;
}

} // namespace

VCM::CString IConnectionProxyBase::EscapeControls(const VCM::CString& arg)
{
    VCM::CString result;
    for (const wchar_t ch : arg)
    {
        if (ch >= 0x20 && ch != 0x7f)
        {
            result += ch;
            continue;
        }
        switch (ch)
        {
        case L'\n':
            result += L"\\n";
            break;
        case L'\r':
            result += L"\\r";
            break;
        case L'\t':
            result += L"\\t";
            break;
        default:
        {
            wchar_t hex[8];
            // The character 0x1b becomes "\x1b": four characters and the terminator, within the
            // eight of the buffer.
            std::swprintf(hex, 8, L"\\x%02x", static_cast<unsigned int>(ch));
            result += hex;
        }
        }
    }
    return result;
}

VCM::CString IConnectionProxyBase::ExpandPlaceholders(const VCM::CString& text,
                                                      const VCM::CString* args[4])
{
    VCM::CString result;
    result.reserve(text.length());
    const size_t length = text.length();
    for (size_t i = 0; i < length; ++i)
    {
        const wchar_t ch = text[i];
        if (ch != L'%')
        {
            result += ch;
            continue;
        }
        if (i + 1 >= length)
            break;
        // Advancing i uses up the character whatever it is, so "%%1" yields "1" and not the first
        // argument. A null entry in args yields nothing.
        const wchar_t which = text[++i];
        if (which >= L'1' && which <= L'4' && args[which - L'1'])
            result += EscapeControls(*args[which - L'1']);
    }
    return result;
}

bool IConnectionProxyBase::FindMessage(TMsgID id, VCM::TMessage& message)
{
    // A table never pointed anywhere reads from the resource archive from now on.
    if (s_oMessageTable.GetLocation().empty())
        s_oMessageTable.Reset(
            VCM::GetResourcePath(VCM::GUI_THEME_CLASSIC, nullptr, VCM::CString(), true));
    return s_oMessageTable.GetMessage(id, message);
}

VCM::CString IConnectionProxyBase::FillIn(const VCM::TMessage& message, const VCM::CSmartString& a1,
                                          const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                                          const VCM::CSmartString& a4)
{
    VCM::CString formatted;
    formatted.Format(L"%s - %s", message.m_strID, message.m_strText);
    const VCM::CString* args[4] = {&a1, &a2, &a3, &a4};
    return ExpandPlaceholders(formatted, args);
}

VCM::CString IConnectionProxyBase::ParseMsgTxt(TMsgID id, const VCM::CSmartString& a1,
                                               const VCM::CSmartString& a2,
                                               const VCM::CSmartString& a3,
                                               const VCM::CSmartString& a4)
{
    VCM::TMessage message;
    // A missing entry gives an empty string here, where Report builds a substitute. Percent signs
    // from the arguments stay in the returned text, so it must not serve as a format.
    if (!FindMessage(id, message))
        return VCM::CString();
    return FillIn(message, a1, a2, a3, a4);
}

// An existing folder "texts" is passed on as "texts/"; an empty location, or one that is not an
// existing folder, goes through unchanged.
void IConnectionProxyBase::ResetMessageTable(const VCM::CString& folder)
{
    // The table's file system takes a location without a final "/" as a file and would read
    // from the folder above it.
    if (!folder.empty() && !folder.EndsWith(L"/") && wxDirExists(folder))
        s_oMessageTable.Reset(folder + L"/");
    else
        s_oMessageTable.Reset(folder);
}

void IConnectionProxyBase::ShowByType(unsigned int type, const VCM::CString& text,
                                      bool notifications)
{
    // The text goes as an argument, never as the format.
    switch (type)
    {
    case VCM::MSG_LEVEL_INFO:
        // The display methods are C variadic functions, so "%s" needs the raw pointer and not the
        // string object.
        DoDisplayInfoMsg(L"%s", text.wc_str());
        break;
    case VCM::MSG_LEVEL_WARNING:
        DoDisplayWarningMsg(L"%s", text.wc_str());
        break;
    case VCM::MSG_LEVEL_ERROR:
    case VCM::MSG_LEVEL_FATAL:
        DoDisplayErrorMsg(L"%s", text.wc_str());
        break;
    case VCM::MSG_LEVEL_NOTIFICATION:
        if (notifications)
            DoDisplayNtfMsg(L"%s", text.wc_str());
        break;
    default:
        break;
    }
}

void IConnectionProxyBase::Report(TMsgID id, const EBaseException* e, const VCM::CSmartString& a1,
                                  const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                                  const VCM::CSmartString& a4)
{
    VCM::TMessage message;
    if (!FindMessage(id, message))
        message = UnknownMessage(id, a1, a2, a3, a4);
    VCM::CString text = FillIn(message, a1, a2, a3, a4);
    // Appended after the placeholders were filled in, so a "%1" in the exception's message is not
    // expanded; the percent replacement below still covers it.
    if (e)
        text = VCM::CString().Format(L"%s %s", text, e->GetErrorMessage());
    text = NeutralisePercents(text);
    ShowByType(message.m_nLevel, text, e == nullptr);
    // Runs even when ShowByType displayed nothing, as for a notification reported with an
    // exception.
    if (m_pfnReportHook)
        m_pfnReportHook(text, m_pReportHookContext);
}

void IConnectionProxyBase::ReportMessage(TMsgID id, const VCM::CSmartString& a1,
                                         const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                                         const VCM::CSmartString& a4)
{
    Report(id, nullptr, a1, a2, a3, a4);
}

void IConnectionProxyBase::ReportException(EBaseException& e, TMsgID id,
                                           const VCM::CSmartString& a1, const VCM::CSmartString& a2,
                                           const VCM::CSmartString& a3, const VCM::CSmartString& a4)
{
    Report(id, &e, a1, a2, a3, a4);
}

void IConnectionProxyBase::NotifyChangeOnce(TMsgID id, const VCM::CString& name,
                                            const VCM::CString& key)
{
    for (int i = 0; i < m_aNotedChanges.GetCount(); ++i)
        if (m_aNotedChanges[i] == key)
            return;
    ReportMessage(id, name, VCM::CSmartString(L""), VCM::CSmartString(L""), VCM::CSmartString(L""));
    // Noted only after the report returns, so a change whose report throws can be reported again.
    m_aNotedChanges.Add(key);
}

void IConnectionProxyBase::NotifyChangeAccepted(const VCM::CString& name, const VCM::CString& key)
{
    NotifyChangeOnce(kMsgChangeAccepted, name, key);
}

void IConnectionProxyBase::NotifyChangeRejected(const VCM::CString& name, const VCM::CString& key)
{
    NotifyChangeOnce(kMsgChangeRejected, name, key);
}

VCM::CIdentity& IConnectionProxyBase::GetIdentity()
{
    return GetServerInfo().GetConnectionIdentity();
}

} // namespace TARNIX::VRM
