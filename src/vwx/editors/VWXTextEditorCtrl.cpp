/*
 * Shows one file in a Scintilla text control for viewing, editing, searching and saving, and keeps
 * track of whether the shown text may be written back. Populate picks font and highlighting and
 * hands a stream to DoPopulate, which loads the text through the XML formatter or ReadText and
 * settles m_bEditable, m_bSaveable, encoding, byte order mark and line-end mode. SaveFile relies
 * on those fields to write the file in the form it was read. Typing in a read-only but editable
 * view leads from OnKeyDown to OfferWritable, which may check the file out. The dialogs' events
 * feed DoFind and ReplaceFound.
 */
#include "vwxeditors/VWXTextEditorCtrl.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrmgui/VRMFileViewPreprocessor.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXFontStyles.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXEditorProgress.h"

#include <wx/fdrepdlg.h>
#include <wx/fontdlg.h>
#include <wx/log.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace TARNIX::VWX
{

namespace
{

// Reading: text, line ends as they stand.
constexpr unsigned short READ_FLAGS = VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS;
// Bytes of one read: 1024 wide characters.
constexpr size_t READ_BLOCK = 4096;
constexpr int STYLE_DEFAULT = wxSTC_STYLE_DEFAULT;        // 32
constexpr int STYLE_LINE_NUMBER = wxSTC_STYLE_LINENUMBER; // 33

// Returns the button the user chose, so yes/no callers compare the result with wxID_YES. The key
// names the message for DisplayMessage; Tell is the variant without title and key, for plain
// notices.
int Ask(const VCM::CString& text, long style, const wchar_t* title, const wchar_t* key)
{
    return wxGetApp().DisplayMessage(text, style, nullptr, title, key);
}

void Tell(const VCM::CString& text, long style)
{
    wxGetApp().DisplayMessage(text, style, nullptr, VCM::CString(), VCM::CString());
}

// The format must hold exactly one %s, which takes a wide string. SaveFile also passes an
// exception's message through it.
VCM::CString WithPath(const wchar_t* format, const VCM::CString& path)
{
    VCM::CString text;
    text.Format(format, path.wc_str());
    return text;
}

// The connection of a check-out's progress; none offline.
VRM::IConnectionProxyBase* OnlineConnection(VRM::IConnectionProxyBase* connection)
{
    return connection && connection->WorkOnline() ? connection : nullptr;
}

// The 10-point fixed-pitch starting font. LoadFont and OnChangeFont lay the stored settings over
// it, so a setting that is missing leaves this value standing.
wxFont DefaultFont()
{
    return wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false);
}

} // namespace

// ---- the XML pretty-printer's target ----

CEditFrameXMLParser::CEditFrameXMLParser(wxWindow* parent, long style)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style,
                       wxString(wxSTCNameStr))
{
}

// Takes the pretty-printer's output line by line. AddText inserts at the caret and moves it on, so
// successive calls append in order. The fixed "\n" does no harm to the file's line ends, because
// DoPopulate marks a formatted view as not saveable.
void CEditFrameXMLParser::AddFormattedLine(const VCM::CString& line)
{
    AddText(line);
    AddText(L"\n");
}

// ---- the control ----

wxBEGIN_EVENT_TABLE(CTextEditorCtrl, CEditFrameXMLParser) EVT_MENU(
    CTextEditorCtrl::CMD_SAVE,
    CTextEditorCtrl::OnSave) EVT_MENU(CTextEditorCtrl::CMD_UNDO,
                                      CTextEditorCtrl::OnUndo) EVT_MENU(CTextEditorCtrl::CMD_REDO,
                                                                        CTextEditorCtrl::OnRedo)
    EVT_MENU(CTextEditorCtrl::CMD_CUT, CTextEditorCtrl::OnCut) EVT_MENU(
        CTextEditorCtrl::CMD_COPY,
        CTextEditorCtrl::OnCopy) EVT_MENU(CTextEditorCtrl::CMD_PASTE,
                                          CTextEditorCtrl::
                                              OnPaste) EVT_MENU(CTextEditorCtrl::CMD_DELETE,
                                                                CTextEditorCtrl::OnDelete)
        EVT_MENU(CTextEditorCtrl::CMD_SELECT_ALL, CTextEditorCtrl::OnSelectAll) EVT_MENU(
            CTextEditorCtrl::CMD_FIND,
            CTextEditorCtrl::OnFind) EVT_MENU(CTextEditorCtrl::CMD_FIND_NEXT,
                                              CTextEditorCtrl::OnFindNext)
            EVT_MENU(CTextEditorCtrl::CMD_FIND_PREV, CTextEditorCtrl::OnFindPrev) EVT_MENU(
                CTextEditorCtrl::CMD_REPLACE,
                CTextEditorCtrl::
                    OnReplace) EVT_MENU(CTextEditorCtrl::CMD_MENU_DELETE,
                                        CTextEditorCtrl::
                                            OnDelete) EVT_MENU(CTextEditorCtrl::CMD_FONT,
                                                               CTextEditorCtrl::OnChangeFont)
                EVT_MENU(CTextEditorCtrl::CMD_GOTO_LINE, CTextEditorCtrl::OnGotoLine) EVT_MENU(
                    CTextEditorCtrl::CMD_LINE_NUMBERS,
                    CTextEditorCtrl::OnShowLineNumbers) EVT_FIND(wxID_ANY,
                                                                 CTextEditorCtrl::OnFindDialog)
                    EVT_FIND_NEXT(wxID_ANY, CTextEditorCtrl::OnFindDialog) EVT_FIND_REPLACE(
                        wxID_ANY,
                        CTextEditorCtrl::OnFindDialog) EVT_FIND_REPLACE_ALL(wxID_ANY,
                                                                            CTextEditorCtrl::
                                                                                OnFindDialog)
                        EVT_FIND_CLOSE(wxID_ANY, CTextEditorCtrl::OnFindDialog) EVT_KEY_DOWN(
                            CTextEditorCtrl::OnKeyDown) EVT_UPDATE_UI(CTextEditorCtrl::CMD_SAVE,
                                                                      CTextEditorCtrl::OnUpdateSave)
                            EVT_UPDATE_UI(CTextEditorCtrl::CMD_UNDO, CTextEditorCtrl::OnUpdateUndo)
                                EVT_UPDATE_UI(
                                    CTextEditorCtrl::CMD_REDO,
                                    CTextEditorCtrl::
                                        OnUpdateRedo) EVT_UPDATE_UI(CTextEditorCtrl::CMD_FIND,
                                                                    CTextEditorCtrl::OnUpdateFind)
                                    EVT_UPDATE_UI(CTextEditorCtrl::CMD_FIND_NEXT,
                                                  CTextEditorCtrl::OnUpdateFindNext)
                                        EVT_UPDATE_UI(CTextEditorCtrl::CMD_FIND_PREV,
                                                      CTextEditorCtrl::OnUpdateFindPrev)
                                            EVT_UPDATE_UI(CTextEditorCtrl::CMD_CUT,
                                                          CTextEditorCtrl::OnUpdateCut)
                                                EVT_UPDATE_UI(CTextEditorCtrl::CMD_COPY,
                                                              CTextEditorCtrl::OnUpdateCopy)
                                                    EVT_UPDATE_UI(CTextEditorCtrl::CMD_PASTE,
                                                                  CTextEditorCtrl::OnUpdatePaste)
                                                        EVT_UPDATE_UI(
                                                            CTextEditorCtrl::CMD_DELETE,
                                                            CTextEditorCtrl::OnUpdateDelete)
                                                            EVT_UPDATE_UI(
                                                                CTextEditorCtrl::CMD_REPLACE,
                                                                CTextEditorCtrl::OnUpdateReplace)
                                                                EVT_UPDATE_UI(
                                                                    CTextEditorCtrl::CMD_FONT,
                                                                    CTextEditorCtrl::OnUpdateTrue)
                                                                    EVT_UPDATE_UI(
                                                                        CTextEditorCtrl::
                                                                            CMD_LINE_NUMBERS,
                                                                        CTextEditorCtrl::
                                                                            OnUpdateTrue)
                                                                        wxEND_EVENT_TABLE()

                                                                            CTextEditorCtrl::
                                                                                CTextEditorCtrl(
                                                                                    wxWindow*
                                                                                        parent,
                                                                                    long style)
    : CEditFrameXMLParser(parent, style), m_pFindData(new wxFindReplaceData(wxFR_DOWN))
{
    // Margin 0 holds the line numbers and starts hidden until ShowLineNumbers gives it a width;
    // margin 1 is Scintilla's symbol margin, which is visible by default and not wanted here. The
    // 16 pixels set next are blank space before the text.
    SetMarginWidth(0, 0);
    SetMarginWidth(1, 0);
    SetMarginLeft(16);
    SetTabWidth(4);
    CreateAcceleratorTable();
}

// Either dialog pointer may be null when its dialog is closed; deleting null does nothing.
// Destroy() would not do for the replace dialog here, since it puts the deletion off until after
// the find data is gone.
CTextEditorCtrl::~CTextEditorCtrl()
{
    // The replace dialog uses the find data: it goes first, at once.
    delete m_pReplaceDlg;
    delete m_pFindData;
}

// The two CMD_HOST_ commands have no handler in the event table above. As command events they
// travel up to the parent windows, so the host decides what Ctrl+S and Escape do. wxACCEL_CMD is
// the Command key on macOS and Ctrl elsewhere.
std::vector<wxAcceleratorEntry> CTextEditorCtrl::GetAcceleratorEntries()
{
    return {
        wxAcceleratorEntry(wxACCEL_CMD, 'Z', CMD_UNDO),
        wxAcceleratorEntry(wxACCEL_CMD, 'A', CMD_SELECT_ALL),
        wxAcceleratorEntry(wxACCEL_CMD, 'Y', CMD_REDO),
        wxAcceleratorEntry(wxACCEL_CMD, 'F', CMD_FIND),
        wxAcceleratorEntry(wxACCEL_CMD, 'X', CMD_CUT),
        wxAcceleratorEntry(wxACCEL_CMD, 'C', CMD_COPY),
        wxAcceleratorEntry(wxACCEL_CMD, 'V', CMD_PASTE),
        wxAcceleratorEntry(wxACCEL_CMD, 'S', CMD_HOST_SAVE),
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F3, CMD_FIND_NEXT),
        wxAcceleratorEntry(wxACCEL_SHIFT, WXK_F3, CMD_FIND_PREV),
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_ESCAPE, CMD_HOST_CLOSE),
        wxAcceleratorEntry(wxACCEL_CMD, 'G', CMD_GOTO_LINE),
    };
}

void CTextEditorCtrl::CreateAcceleratorTable()
{
    // The accelerator table copies the entries, so the local vector may go when the method
    // returns.
    const std::vector<wxAcceleratorEntry> entries = GetAcceleratorEntries();
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// ---- loading ----

void CTextEditorCtrl::Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream,
                               const VCM::CString& fileName, const VCM::CString& filePath,
                               const VCM::CString& displayName, const VDB::TMIMERecord& type,
                               bool editable, VCM::TObjectRef<VRW::CWorkspace> workspace,
                               const VCM::CFilePath& workspacePath, CMappingNodeFactory* factory)
{
    // These four outlive the load: DoPopulate checks the path on disk, and OfferWritable needs the
    // workspace and its path to offer a check-out and the factory to refresh the workspace view
    // afterwards.
    m_strFilePath = filePath;
    m_oWorkspace = workspace;
    m_oWorkspacePath = workspacePath;
    m_pFactory = factory;

    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    const bool binary = type.IsBinary();
    // Must be set before LoadFont, which uses it to choose between the two stored editor fonts.
    // OnChangeFont later saves under the same flag.
    m_bMono = binary;
    VCM::CString command;
    bool formatXML = false;
    // Without a matching filter the command stays empty and formatXML false, so the file is shown
    // without preprocessing command or XML layout.
    if (config.GetMIMEFilterFromType(type.Type, fileName, filter))
    {
        command = config.GetDiffPreProcessCmd(filter);
        formatXML = config.FormatXML(filter);
    }
    wxFont font = DefaultFont();
    LoadFont(font);
    const VRO::TSyntaxHighlighting mode = GetSyntaxHighlighting(type, config, filter);
    // A command together with XML formatting means that the text on show is the command's XML
    // output, so the highlighting goes by the made-up name file.xml instead of the file's own
    // extension.
    if (command.empty() || !formatXML)
        SetStyles(displayName, font, mode);
    else
        SetStyles(L"file.xml", font, mode);

    // Until something loads, the view shows nothing it could save over the file.
    m_bSaveable = false;
    SetReadOnly(true);

    VFH::CReadStream* shown = nullptr;
    bool converted = false;
    VRM::CFileViewPreprocessor preprocessor(proxy);
    // Three outcomes follow. No stream in shown: the view stays read-only and unsaveable. A stream
    // but a false result: it is displayed, but may not be formatted, edited or saved. A true
    // result: the stream is displayed and the checks below decide whether it is the file's own
    // text.
    const bool ok =
        preprocessor.Preprocess(stream, fileName, type, binary, command, shown, converted);
    if (!shown)
        return;
    // What the preprocessor made is the caller's to delete; the caller's own stays its own.
    std::unique_ptr<VFH::CReadStream> made(shown != stream ? shown : nullptr);
    // A link shows its target's name, never text to write through the link.
    // Line ends read as they stand, so that a save writes them back unchanged.
    const bool own = ok && !converted && !type.IsSymbolicLink() && !binary &&
                     (shown->GetFlags() & VFH::STREAM_DISABLE_LINE_ENDINGS) != 0;
    // Editing needs both the caller's wish and the file's own text. A plain text file opened with
    // line ends untouched gives own = true; the same file run through a converting command gives
    // own = false, so even with editable = true it can be neither edited nor saved.
    if (ok)
        DoPopulate(shown, type.GetEncodingType(), editable && own, formatXML, own);
    else
        DoPopulate(shown, type.GetEncodingType(), false, false, false);
    // When nothing was converted, shown is the caller's stream, so that one is closed here too,
    // though its deletion stays with the caller. A stream made by the preprocessor is closed first
    // and then deleted by the unique_ptr.
    shown->Close();
}

// Loads straight from a path, with no preprocessing. It leaves m_oWorkspace, m_pFactory and
// m_bMono as they were, so the font comes from whichever group m_bMono already selects.
void CTextEditorCtrl::Populate(const VCM::CString& path, VFH::TEncoding encoding, bool editable,
                               bool formatXML, VRO::TSyntaxHighlighting mode)
{
    wxFont font = DefaultFont();
    LoadFont(font);
    SetStyles(path, font, mode);
    m_strFilePath = path;
    m_bSaveable = false;
    SetReadOnly(true);
    VFH::CFileReadStream stream;
    // An open that succeeds without a usable handle counts as failed too. The view then stays
    // read-only and unsaveable, as set just before.
    if (!stream.Open(path.wc_str(), READ_FLAGS) || stream.GetHandle() < 0)
    {
        stream.Close();
        return;
    }
    // The text is converted to UTF-32 while reading, because ReadText takes the bytes as wchar_t.
    // The file's own encoding is passed on to DoPopulate, which keeps it for saving.
    stream.SetEncoding(encoding, VFH::ENC_UTF32);
    DoPopulate(&stream, encoding, editable, formatXML, encoding != VFH::ENC_BINARY);
    stream.Close();
}

// Shows text that belongs to no file. With the path empty and m_bSaveable false, the save command
// is disabled and SaveFile returns true without writing.
void CTextEditorCtrl::PopulateFromString(const VCM::CString& text, const VCM::CString& name,
                                         bool editable)
{
    // Scintilla refuses changes to a read-only document, clearing included, so the lock comes off
    // first and is set again as the last step.
    SetReadOnly(false);
    ClearAll();
    m_strFilePath = VCM::CString();
    m_bSaveable = false;
    wxFont font = DefaultFont();
    LoadFont(font);
    SetStyles(name, font, VRO::SYNTAX_BY_EXTENSION);
    InsertText(0, text);
    // Without this the first undo would take the inserted text away again. The save point then
    // marks the text as unmodified.
    EmptyUndoBuffer();
    SetSavePoint();
    SetReadOnly(!editable);
}

// Appends the rest of the stream to the control. The stream must deliver whole wchar_t units. The
// flag replaced works both ways: passed in as true it forbids a second attempt, and on return it
// tells that the shown text may differ from the file. The result is false when the text is
// incomplete.
bool CTextEditorCtrl::ReadText(VFH::CReadStream* stream, bool& replaced)
{
    unsigned char buffer[READ_BLOCK];
    try
    {
        // The byte count is turned into characters: a full block of 4096 bytes gives 1024 of them
        // with a four-byte wchar_t. A read of zero bytes ends the loop.
        for (size_t n; (n = stream->Read(buffer, sizeof buffer, false)) > 0;)
            AppendText(wxString(reinterpret_cast<const wchar_t*>(buffer), n / sizeof(wchar_t)));
        return true;
    }
    catch (const VFH::EReadException& e)
    {
        // A read error is not retried, since replacing characters would not help. What was read so
        // far stays visible, and the false result keeps DoPopulate from making it saveable.
        wxLogError(L"Exception handled whilst reading file (%s)", e.GetErrorMessage().wc_str());
        return false;
    }
    catch (const EBaseException&)
    {
        // The second attempt failed as well. This test is what limits the recursion below to one
        // level.
        if (replaced)
            return false;
    }
    // Text the encoding cannot carry (a NUL, a binary file): shown with replacements, which
    // are not the file's bytes.
    replaced = true;
    // The part already appended has to go before the stream is rewound, or it would appear twice.
    // Only then is the text read again from its start with NUL replacement on.
    ClearAll();
    stream->Rewind();
    stream->HandleNullChars(true);
    return ReadText(stream, replaced);
}

// Fills the control and decides what may be done with the text. The two flags are wishes: editable
// and saveable can be withdrawn here but not gained. m_strFilePath must be set before the call,
// because the read-only state on disk is looked up through it.
void CTextEditorCtrl::DoPopulate(VFH::CReadStream* stream, VFH::TEncoding encoding, bool editable,
                                 bool formatXML, bool saveable)
{
    m_bEditable = editable;
    SetReadOnly(false);
    ClearAll();
    m_eFileEncoding = encoding;

    // Stays true while the text shown is the stream's own; successful XML formatting clears it and
    // thereby rules out saving.
    bool raw = true;
    // An editable text is not formatted even when the file type asks for it, because the layout
    // would then be saved as content.
    if (formatXML && !editable)
    {
        if (ParseStream(stream))
            raw = false;
        else
        {
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->DisplayInfoMsg(
                    L"Failed to parse xml. Reverting to displaying unformatted file content.");
            // The formatter may have added lines and used up part of the stream before it failed,
            // so both are reset before the plain read.
            ClearAll();
            stream->Rewind();
        }
    }
    EmptyUndoBuffer();
    // Loading is not an edit. With undo collection off, the appended blocks are not recorded; it
    // is switched on again once the text is complete.
    SetUndoCollection(false);
    bool whole = true;
    bool replaced = false;
    if (raw)
    {
        // A view that may not be saved shows NULs as "." at once.
        stream->HandleNullChars(!saveable);
        // A view that cannot be saved already has its NULs replaced on the first pass, so ReadText
        // need not try a second time with the same setting.
        replaced = !saveable;
        whole = ReadText(stream, replaced);
        // Puts the stream back to plain NUL handling, whichever way the read left it.
        stream->HandleNullChars(false);
    }
    // Asked after the read, when the stream has seen its input. SaveFile needs a definite
    // encoding, so one that is still undetected here makes the view unsaveable below.
    if (m_eFileEncoding == VFH::ENC_DETECT)
        m_eFileEncoding = stream->GetInputEncoding();
    m_bByteOrderMark = stream->HadByteOrderMark();
    // The mode serves twice: the control uses it for lines typed from now on, and SaveFile derives
    // its LF or CRLF stream flag from it. Line ends already in the text are not converted.
    SetEOLMode(stream->HasLinuxLineEndings() ? wxSTC_EOL_LF : wxSTC_EOL_CRLF);
    SetUndoCollection(true);
    // The order matters: once the undo history is empty, the save point makes the freshly loaded
    // text the unmodified state.
    EmptyUndoBuffer();
    SetSavePoint();

    // One failed condition is enough to block saving. Take a UTF-8 file with a NUL in it and
    // saveable = true: the first pass throws, ReadText repeats with replacements and sets
    // replaced, and m_bSaveable becomes false although whole is true.
    m_bSaveable = saveable && raw && whole && !replaced && m_eFileEncoding != VFH::ENC_BINARY &&
                  m_eFileEncoding != VFH::ENC_DETECT && m_eFileEncoding != VFH::ENC_UNKNOWN;
    if (!m_bSaveable)
        m_bEditable = false;
    bool readOnlyOnDisk = false;
    VCM::CheckFileExists(m_strFilePath.wc_str(), &readOnlyOnDisk);
    // A file that is editable but read-only on disk gets a locked control while m_bEditable stays
    // true. That combination is what makes OnKeyDown offer to unlock it; with m_bEditable false,
    // typing is simply ignored.
    SetReadOnly(m_bEditable ? readOnlyOnDisk : true);
}

// ---- saving ----

void CTextEditorCtrl::SetFilePath(const VCM::CString& path, VFH::TEncoding encoding,
                                  bool byteOrderMark)
{
    // Redirects later saves to another target and form, for instance a merge output. It has to
    // follow the loading, since Populate sets the path and m_bSaveable anew. The control's
    // read-only state is not touched.
    m_strFilePath = path;
    m_eFileEncoding = encoding;
    m_bByteOrderMark = byteOrderMark;
    m_bSaveable = true;
}

// Writes the text to m_strFilePath in the encoding, byte order mark and line-end mode kept since
// loading. True means saved, or no path to save to; on false the user has been told and the text
// still counts as modified.
bool CTextEditorCtrl::SaveFile()
{
    if (m_strFilePath.empty())
        return true;
    if (!m_bSaveable)
    {
        wxLogWarning(L"'%s' is shown in a form that cannot be saved.", m_strFilePath.wc_str());
        return false;
    }
    const bool lf = GetEOLMode() == wxSTC_EOL_LF;
    // The text goes out with its line ends as they stand (the control keeps the file's own).
    const unsigned short flags = VFH::STREAM_TEXT | (lf ? VFH::STREAM_LF : VFH::STREAM_CRLF) |
                                 VFH::STREAM_DISABLE_LINE_ENDINGS;
    // The permissions are looked at before the file is opened, so a read-only file gets its own
    // message. The path is converted to the C library's encoding, as stat takes bytes.
    struct stat st;
    const wxScopedCharBuffer name = m_strFilePath.mb_str(wxConvLibc);
    if (::stat(name.data(), &st) != 0)
    {
        // A target that does not exist yet (a merge output) is made.
        if (errno != ENOENT)
        {
            Tell(L"Failed to save changes. Unable to get file write attributes.",
                 wxOK | wxICON_ERROR);
            return false;
        }
    }
    else if (!(st.st_mode & S_IWUSR))
    {
        Tell(L"File is Readonly. Make file writable before saving.", wxOK | wxICON_ERROR);
        return false;
    }
    bool saved = false;
    VFH::CFileWriteStream out;
    try
    {
        if (!out.Open(m_strFilePath.wc_str(), flags, 0))
        {
            Tell(
                L"Failed to save changes. Check the file is not being used by another application.",
                wxOK | wxICON_ERROR);
            return false;
        }
        // The reverse of loading: wide characters go in and the file's encoding comes out. Both
        // settings precede the first Write, because the byte order mark belongs at the start.
        out.SetEncoding(VFH::ENC_UTF32, m_eFileEncoding);
        out.AllowByteOrderMark(m_bByteOrderMark);
        // The whole text, a NUL inside it included.
        const wxCharBuffer raw = GetTextRaw();
        // The control hands out UTF-8, while the stream expects wchar_t. The explicit length keeps
        // text after a NUL. Write counts bytes, so "abc" is passed as 12 with a four-byte wchar_t.
        const wxString text = wxString::FromUTF8(raw.data(), raw.length());
        out.Write(text.wc_str(), text.length() * sizeof(wchar_t));
        // Closed inside the try block, so an error thrown while the file is being finished also
        // counts as a failed save.
        out.Close();
        saved = true;
    }
    catch (const EBaseException& e)
    {
        Tell(WithPath(L"Caught exception whilst saving file (%s)", e.GetErrorMessage()),
             wxOK | wxICON_ERROR);
    }
    // The save point moves after a success alone; otherwise the control would report unsaved
    // changes as saved.
    if (saved)
        SetSavePoint();
    return saved;
}

// ---- finding ----

void CTextEditorCtrl::FindText(const VCM::CString& text, unsigned int line)
{
    m_strFindText = text;
    m_nFindFlags = 0;
    if (line != 0)
        GotoLine(static_cast<int>(line) - 1);
    DoFind(true);
}

// Searches from the selection and wraps once at the end or start of the text. It returns true when
// a match exists, even if the search has come full circle and the old selection is put back. False
// means an empty search text or no match, the latter after a message.
bool CTextEditorCtrl::DoFind(bool forward)
{
    if (m_pFindDlg)
        m_strFindText = VCM::CString(m_pFindDlg->GetSrchTxt());
    if (m_strFindText.empty())
        return false;
    // Kept so that the position can be restored, and compared with the new match to see whether
    // the start point was crossed.
    const int oldAnchor = GetAnchor();
    const int oldStart = GetSelectionStart();
    const int oldEnd = GetSelectionEnd();
    // The control's search knows whole word (2) and match case (4) only.
    const int flags =
        static_cast<int>(m_nFindFlags & (wxSTC_FIND_WHOLEWORD | wxSTC_FIND_MATCHCASE));
    int found;
    if (forward)
    {
        // Scintilla leaves the caret at the start of a match and the anchor at its end. For a
        // match at 10 to 14 the next forward search begins at 14 and a backward one at 9. After
        // the start-point message the search begins one position past the anchor.
        GotoPos(m_bStartPoint ? GetAnchor() + 1 : GetAnchor());
        SearchAnchor();
        found = SearchNext(flags, m_strFindText);
        if (found < 0)
        {
            // Nothing up to the end, so the search is repeated once from the top. A second failure
            // means that the text does not occur.
            GotoPos(0);
            SearchAnchor();
            found = SearchNext(flags, m_strFindText);
        }
    }
    else
    {
        GotoPos(m_bStartPoint ? GetAnchor() - 1 : GetCurrentPos() - 1);
        SearchAnchor();
        found = SearchPrev(flags, m_strFindText);
        if (found < 0)
        {
            DocumentEnd();
            SearchAnchor();
            found = SearchPrev(flags, m_strFindText);
        }
    }
    if (found < 0)
    {
        GotoPos(oldAnchor);
        VCM::CString text;
        text.Format(L"Cannot find '%s'", m_strFindText.wc_str());
        Ask(text, wxOK | wxICON_INFORMATION, L"Find", L"MsgFindCannotFind");
        return false;
    }
    // s is where the search began, c the previous anchor and b the new one. Forward with s = 100:
    // c = 80, b = 120 crosses the start directly; c = 150, b = 110 wraps and reaches it again; c =
    // 50, b = 20 wraps a second time. The backward tests are the mirror image. With c = 150, b =
    // 30 the search has wrapped but not yet come round.
    const int newAnchor = GetAnchor();
    const int s = m_nSearchStart;
    const int c = oldAnchor;
    const int b = newAnchor;
    bool passed = false;
    if (!m_bStartPoint)
        passed = forward ? (c < s && b >= s) || (b < c && b >= s) || (b < c && c < s)
                         : (c > s && b <= s) || (c < b && b <= s) || (c < b && c > s);
    if (passed)
    {
        // The match is given up and the old selection returns. Setting m_bStartPoint lets the next
        // call skip the test, so that the user can carry on for another round rather than get the
        // same message again.
        SetSelectionStart(oldStart);
        SetSelectionEnd(oldEnd);
        EnsureCaretVisible();
        m_bStartPoint = true;
        Ask(L"Find reached the start point of the search", wxOK | wxICON_INFORMATION, L"Find",
            forward ? L"MsgFindReachedStartPoint" : L"MsgFindReachedStartPoint2");
    }
    else
        m_bStartPoint = false;
    EnsureCaretVisible();
    return true;
}

void CTextEditorCtrl::OnFind(wxCommandEvent&)
{
    // At most one find dialog exists: a second request brings the open one to the front and leaves
    // its text alone. A new one starts with the selected text.
    if (m_pFindDlg)
    {
        m_pFindDlg->Raise();
        m_pFindDlg->SetFocus();
        return;
    }
    SetFocus();
    m_pFindDlg = new CFindDlg(this);
    m_pFindDlg->ShowFindDlg(GetSelectedText());
}

void CTextEditorCtrl::OnReplace(wxCommandEvent&)
{
    // The command is a toggle: with the dialog open it closes it. The pointer is cleared at once,
    // because Destroy may delete the window later.
    if (m_pReplaceDlg)
    {
        m_pReplaceDlg->Destroy();
        m_pReplaceDlg = nullptr;
        return;
    }
    m_pReplaceDlg =
        new wxFindReplaceDialog(this, m_pFindData, L"Replace dialog", wxFR_REPLACEDIALOG);
    m_pReplaceDlg->Show();
}

// Replaces the selection if it equals the search text and then moves to the next match; with all
// set it repeats this to the end of the text. There is no wrap-around here, unlike in DoFind.
void CTextEditorCtrl::ReplaceFound(wxFindDialogEvent& event, bool all)
{
    const wxString find = event.GetFindString();
    if (find.empty())
        return;
    const int flags = event.GetFlags() & (wxSTC_FIND_WHOLEWORD | wxSTC_FIND_MATCHCASE);
    const bool matchCase = (event.GetFlags() & wxFR_MATCHCASE) != 0;
    if (all)
    {
        // Going to the top also drops the selection, so the first pass of the loop just searches.
        // The undo group turns the whole run into one undo step.
        GotoPos(0);
        BeginUndoAction();
    }
    for (;;)
    {
        const wxString selected = GetSelectedText();
        // Guards against replacing text the user has selected by hand that is not a match. Without
        // match case both sides are compared in upper case.
        const bool same = matchCase ? selected == find : selected.Upper() == find.Upper();
        if (same && !selected.empty())
            ReplaceSelection(event.GetReplaceString());
        // Continues behind the replacement, so a new text containing the old one is not found
        // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        GotoPos(GetAnchor());
        SearchAnchor();
        const int found = SearchNext(flags, find);
        if (!all || found < 0)
            break;
    }
    if (all)
        EndUndoAction();
    EnsureCaretVisible();
}

// Serves the find and the replace dialog alike and tells them apart by the event's object. Find
// and find-next update the search text and flags before DoFind runs.
void CTextEditorCtrl::OnFindDialog(wxFindDialogEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT)
    {
        if (type == wxEVT_FIND)
        {
            // The point against which DoFind later checks for a full circle. A find-next event
            // keeps it, so the round is measured from the first search.
            m_nSearchStart = GetAnchor();
            m_strFindText = VCM::CString(event.GetFindString());
        }
        else if (!event.GetFindString().empty())
            m_strFindText = VCM::CString(event.GetFindString());
        m_nFindFlags = static_cast<unsigned int>(event.GetFlags());
        // The find dialog's own text wins in DoFind; the replace dialog's is the event's.
        if (event.GetEventObject() == m_pReplaceDlg && m_pFindDlg)
        {
            const VCM::CString text = m_strFindText;
            CFindDlg* findDlg = m_pFindDlg;
            // Hidden for the duration of the call, since DoFind would otherwise overwrite the
            // replace dialog's text with that of the find dialog.
            m_pFindDlg = nullptr;
            DoFind((m_nFindFlags & wxFR_DOWN) != 0);
            m_pFindDlg = findDlg;
            m_strFindText = text;
        }
        else
            DoFind((m_nFindFlags & wxFR_DOWN) != 0);
    }
    else if (type == wxEVT_FIND_REPLACE || type == wxEVT_FIND_REPLACE_ALL)
        ReplaceFound(event, type == wxEVT_FIND_REPLACE_ALL);
    else if (type == wxEVT_FIND_CLOSE)
    {
        // Either way of naming the sender is accepted for the replace dialog; a close event from
        // elsewhere is taken as the find dialog's.
        if (m_pReplaceDlg &&
            (event.GetEventObject() == m_pReplaceDlg || event.GetDialog() == m_pReplaceDlg))
        {
            m_pReplaceDlg->Destroy();
            m_pReplaceDlg = nullptr;
        }
        else if (m_pFindDlg)
        {
            // Its search stays the current one for F3.
            m_strFindText = VCM::CString(m_pFindDlg->GetSrchTxt());
            m_pFindDlg->Destroy();
            m_pFindDlg = nullptr;
        }
    }
    else
        wxLogError(L"Unknown find dialog event!");
}

void CTextEditorCtrl::OnGotoLine(wxCommandEvent&)
{
    CGotoLineDlg dialog(this);
    // The dialog shows lines counted from 1 and the control counts from 0, so the line is raised
    // by one on the way in and lowered by one on the way out.
    dialog.SetLine(GetCurrentLine() + 1, 0);
    if (dialog.ShowModal() == wxID_OK)
        GotoLine(dialog.GetLine() - 1);
}

// ---- line numbers and fonts ----

void CTextEditorCtrl::ShowLineNumbers(bool show)
{
    // The width is measured from the highest number plus one: 999 lines are measured as "1000",
    // which leaves room for a fourth digit, and 10 pixels are added as spacing. The choice is
    // stored in the options in either case.
    if (show)
        SetMarginWidth(
            0, TextWidth(STYLE_LINE_NUMBER, wxString::Format(L"%d", GetLineCount() + 1)) + 10);
    else
        SetMarginWidth(0, 0);
    VRO::COptionsConfig().SetShowLineNumbersInEditor(show);
}

void CTextEditorCtrl::OnShowLineNumbers(wxCommandEvent& event)
{
    ShowLineNumbers(event.IsChecked());
}

// Lays the stored font over the one passed in, leaving out an empty face name or a size of zero.
// m_oEditorFont records the result, so OnChangeFont can start its dialog from the font in use.
void CTextEditorCtrl::LoadFont(wxFont& font)
{
    VRO::CFont stored;
    if (VRO::COptionsConfig().GetEditorFont(m_bMono, stored))
    {
        font.SetStyle(FontStyleFromSetting(stored.m_nStyle));
        font.SetWeight(FontWeightFromSetting(stored.m_nWeight));
        if (!stored.m_strFaceName.empty())
            font.SetFaceName(stored.m_strFaceName);
        if (stored.m_nPointSize > 0)
            font.SetPointSize(stored.m_nPointSize);
        m_oEditorFont = stored;
        return;
    }
    font.SetFamily(wxFONTFAMILY_TELETYPE);
    m_oEditorFont =
        VRO::CFont(FontStyleToSetting(font.GetStyle()), FontWeightToSetting(font.GetWeight()),
                   font.GetFaceName(), font.GetPointSize());
}

void CTextEditorCtrl::OnChangeFont(wxCommandEvent&)
{
    wxFont font = DefaultFont();
    if (!m_oEditorFont.m_strFaceName.empty())
    {
        font.SetStyle(FontStyleFromSetting(m_oEditorFont.m_nStyle));
        font.SetWeight(FontWeightFromSetting(m_oEditorFont.m_nWeight));
        font.SetFaceName(m_oEditorFont.m_strFaceName);
        if (m_oEditorFont.m_nPointSize > 0)
            font.SetPointSize(m_oEditorFont.m_nPointSize);
    }
    wxFontData data;
    data.SetInitialFont(font);
    // Colour and underline are not offered, because the stored font consists of style, weight,
    // face name and size.
    data.EnableEffects(false);
    data.SetAllowSymbols(false);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    m_oEditorFont =
        VRO::CFont(FontStyleToSetting(chosen.GetStyle()), FontWeightToSetting(chosen.GetWeight()),
                   chosen.GetFaceName(), chosen.GetPointSize());
    SetStyles(chosen);
    // Saved for binary or other files according to m_bMono, so changing one font leaves the other
    // as it is.
    VRO::COptionsConfig().SetEditorFont(m_bMono, m_oEditorFont);
}

// ---- the check-out offer ----

bool CTextEditorCtrl::IsEditKeyCode(const wxKeyEvent& event)
{
    // Shortcuts are no typing: they run as commands, whose update handlers check the read-only
    // state themselves.
    if (event.AltDown() || event.ControlDown() || event.RawControlDown())
        return false;
    const int code = event.GetKeyCode();
    // Codes 32 to 126 are the printable ASCII keys. Arrows and function keys have codes outside
    // that range, so moving about in a read-only file raises no question.
    return code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN ||
           (code >= 32 && code <= 126) || code == WXK_DELETE;
}

// Tries to unlock the view when the user starts typing. The outcome is read from GetReadOnly: a
// file that is absent or writable on disk is unlocked directly, one in a workspace leads to a
// question, and others get a notice.
void CTextEditorCtrl::OfferWritable()
{
    const int start = GetSelectionStart();
    const int end = GetSelectionEnd();
    bool readOnlyOnDisk = false;
    // The disk is asked again, because the file may have become writable since it was loaded.
    const bool exists = VCM::CheckFileExists(m_strFilePath.wc_str(), &readOnlyOnDisk);
    if (!exists || !readOnlyOnDisk)
        SetReadOnly(false);
    else if (m_oWorkspace.IsOk() && m_oWorkspacePath.GetItemCount() > 0)
    {
        try
        {
            VRW::CWorkspacePtr workspace(m_oWorkspace);
            VCM::TObjectInvokeRef<VRW::CFile> file = workspace->GetFile(m_oWorkspacePath);
            const bool checkedOut =
                file.IsOk() && (file->GetStatus(nullptr) & VRW::FILE_STATUS_BEING_CHANGED) != 0;
            // The file object is let go before a question is shown; checkedOut carries what is
            // needed from it.
            file = VCM::TObjectInvokeRef<VRW::CFile>();
            if (checkedOut)
            {
                if (Ask(WithPath(L"'%s' is checked out but read-only. Do you want to make the file "
                                 L"writable?",
                                 m_strFilePath),
                        wxYES_NO | wxICON_QUESTION, L"Make File Writable",
                        L"MsgEditorMakeFileWritable") == wxID_YES)
                {
                    if (VCM::MakeFileWritable(m_strFilePath.wc_str()))
                        SetReadOnly(false);
                    else
                        Tell(WithPath(L"Failed to make '%s' writable.", m_strFilePath),
                             wxOK | wxICON_WARNING);
                }
            }
            else if (Ask(WithPath(L"'%s' is read-only. Do you want to check the file out?",
                                  m_strFilePath),
                         wxYES_NO | wxICON_QUESTION, L"Checkout File",
                         L"MsgEditorCheckoutFile") == wxID_YES)
            {
                // The change proxy's transaction is opened only once the user has answered, so
                // no question box ever holds the workspace database. Other clients' locks are
                // pulled from the server first, with the connection's progress up.
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy;
                {
                    // The inner block ends the progress display as soon as the proxy has been
                    // fetched; the edit below opens its own.
                    CEditorProgress progress(OnlineConnection(workspace->GetConnection()),
                                             L"Checking out");
                    proxy = workspace->GetChangeProxy(nullptr, true);
                    // Stopped by the user: the proxy goes unused (abandoned), nothing changed.
                    if (progress.WasCancelled())
                        throw VRM::EProgressCancel();
                }
                if (proxy.IsOk())
                {
                    // Committed as any check-out is: the server (and every other user) sees the
                    // check-out and its lock at once; the wait keeps the window painting.
                    VCM::CFilePath path = m_oWorkspacePath;
                    unsigned int result;
                    // Starts as 1, meaning not committed. Commit is reached when EditFile returns
                    // 0, and a 0 from Commit is what unlocks the view.
                    unsigned char committed = 1;
                    {
                        CEditorProgress progress(OnlineConnection(workspace->GetConnection()),
                                                 L"Checking out");
                        result = proxy->EditFile(path, VRW::CChangeProxy::EDIT_HEAD_REV_DATA,
                                                 nullptr, VCM::CString(), false);
                        // Stopped before the commit: the edit is abandoned with the proxy.
                        if (progress.WasCancelled())
                            throw VRM::EProgressCancel();
                        if (result == 0)
                            committed = proxy->Commit(false);
                    }
                    if (result == 0)
                    {
                        // The workspace view is refreshed after a successful EditFile whatever
                        // Commit returned, provided that there is a factory and a registered
                        // refresher.
                        if (committed == 0)
                            SetReadOnly(false);
                        if (m_pFactory && Services().Get<CViewMakers>().m_fWorkspaceRefresher)
                            Services().Get<CViewMakers>().m_fWorkspaceRefresher(m_pFactory);
                    }
                    else if (result == 5 && VCM::MakeFileWritable(m_strFilePath.wc_str()))
                        SetReadOnly(false);
                    // Given back (abandoned unless committed) before any box is shown.
                    proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
                }
                // A view that is still locked stands for the failures that threw nothing: no
                // proxy, a refused edit or a failed commit.
                if (GetReadOnly())
                    Tell(WithPath(L"Failed to checkout '%s'.", m_strFilePath),
                         wxOK | wxICON_WARNING);
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            // The user stopped the check-out: the file stays read-only, nothing to say.
        }
        catch (const EBaseException& e)
        {
            // The reason goes to the log, while the box names just the file.
            wxLogError(L"%s", e.GetErrorMessage().wc_str());
            Tell(WithPath(L"Failed to checkout '%s'.", m_strFilePath), wxOK | wxICON_WARNING);
        }
    }
    else
        Tell(WithPath(L"File '%s' is read-only.", m_strFilePath), wxOK | wxICON_WARNING);
    if (!GetReadOnly())
    {
        // Puts the user's selection back after the boxes, so that the key being handled acts on
        // the text it was meant for.
        SetSelection(start, end);
        SetSelectionEnd(end);
    }
    SetFocus();
}

// Runs before the control handles the key. If OfferWritable unlocks the view, the same key press
// is passed on and typed; if not, editing keys are swallowed. Other keys go through in either
// case.
void CTextEditorCtrl::OnKeyDown(wxKeyEvent& event)
{
    const bool edit = IsEditKeyCode(event);
    if (GetReadOnly() && m_bEditable && edit)
        OfferWritable();
    if (edit && GetReadOnly())
        return;
    event.Skip();
}

// ---- the commands ----

void CTextEditorCtrl::OnSave(wxCommandEvent&)
{
    // The result is not needed, as SaveFile reports failures itself.
    SaveFile();
}

void CTextEditorCtrl::OnUndo(wxCommandEvent&)
{
    Undo();
}

void CTextEditorCtrl::OnRedo(wxCommandEvent&)
{
    Redo();
}

void CTextEditorCtrl::OnCut(wxCommandEvent&)
{
    Cut();
}

void CTextEditorCtrl::OnCopy(wxCommandEvent&)
{
    Copy();
}

void CTextEditorCtrl::OnPaste(wxCommandEvent&)
{
    Paste();
}

void CTextEditorCtrl::OnDelete(wxCommandEvent&)
{
    Clear();
}

void CTextEditorCtrl::OnSelectAll(wxCommandEvent&)
{
    SelectAll();
}

void CTextEditorCtrl::OnFindNext(wxCommandEvent&)
{
    // F3 searches forward whatever direction the dialog last used; the flags for case and whole
    // word stay in force.
    DoFind(true);
}

void CTextEditorCtrl::OnFindPrev(wxCommandEvent&)
{
    DoFind(false);
}

void CTextEditorCtrl::OnUpdateSave(wxUpdateUIEvent& event)
{
    // Both are needed: the text may be saveable while the file is still locked, and a view without
    // a path can be writable yet have nothing to save to.
    event.Enable(!GetReadOnly() && m_bSaveable);
}

void CTextEditorCtrl::OnUpdateUndo(wxUpdateUIEvent& event)
{
    event.Enable(!GetReadOnly() && CanUndo());
}

void CTextEditorCtrl::OnUpdateRedo(wxUpdateUIEvent& event)
{
    event.Enable(!GetReadOnly() && CanRedo());
}

void CTextEditorCtrl::OnUpdateFind(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CTextEditorCtrl::OnUpdateFindNext(wxUpdateUIEvent& event)
{
    // A text typed into the open dialog counts even before a first search, as DoFind takes it from
    // there.
    event.Enable(!m_strFindText.empty() || (m_pFindDlg && !m_pFindDlg->GetSrchTxt().empty()));
}

void CTextEditorCtrl::OnUpdateFindPrev(wxUpdateUIEvent& event)
{
    OnUpdateFindNext(event);
}

void CTextEditorCtrl::OnUpdateCut(wxUpdateUIEvent& event)
{
    event.Enable(!GetReadOnly() && !GetSelectedText().empty());
}

void CTextEditorCtrl::OnUpdateCopy(wxUpdateUIEvent& event)
{
    // Copying changes nothing, so unlike cut and delete it stays available in a read-only view.
    event.Enable(!GetSelectedText().empty());
}

void CTextEditorCtrl::OnUpdatePaste(wxUpdateUIEvent& event)
{
    event.Enable(!GetReadOnly() && CanPaste());
}

void CTextEditorCtrl::OnUpdateDelete(wxUpdateUIEvent& event)
{
    event.Enable(!GetReadOnly() && !GetSelectedText().empty());
}

void CTextEditorCtrl::OnUpdateReplace(wxUpdateUIEvent& event)
{
    // Keeps the command from opening the replace dialog over a text that cannot be changed.
    event.Enable(!GetReadOnly());
}

void CTextEditorCtrl::OnUpdateTrue(wxUpdateUIEvent& event)
{
    // For commands that make sense in any state, such as the font choice and the line numbers.
    event.Enable(true);
}

} // namespace TARNIX::VWX
