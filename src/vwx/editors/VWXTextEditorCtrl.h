#pragma once

// The program's own text editing view, on the toolkit's styled text control. It loads a local
// file, a revision (through the file-view preprocessor) or a given text, colours it by file
// type, finds and replaces, jumps to a line, keeps the editor font, offers a check-out when
// the user types into a read-only workspace file, and saves the text back in the file's own
// encoding.
//
// What may be saved. A save writes the control's text over its file, so only a view that is
// the file's own text, read whole and unchanged, may save:
//   1. the file (or revision) was read to its end without a read or conversion error;
//   2. no character was replaced while reading (NUL read as ".");
//   3. it is no converted form: no hexadecimal listing, command output, pretty-printed XML,
//      link text or text given as a string;
//   4. or the path was set as a save target (SetFilePath: the merge tool's output).
// A view that fails these is read-only, and a save request on it writes nothing.
//
// Line ends are kept as they stand in the file (the control shows CR LF as CR LF); new lines
// take the file's style (LF when its first line end is LF or it has none, else CR LF). A save
// writes the text unchanged, so a letter typed and deleted saves the original bytes. A
// byte-order mark is written exactly when the file had one.
//
// Writing goes through a copy renamed over the file: a failed save leaves the old bytes. A
// save target that does not exist yet is created.
//
// Styled text headers are heavy: include this header only where the control is used.

#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMXMLFormatter.h"
#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/stc/stc.h>

#include <vector>

class wxFindDialogEvent;
class wxFindReplaceData;
class wxFindReplaceDialog;
class wxToolBar;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CFindDlg;
class CMappingNodeFactory;

// One file type of a highlighting table: its extensions, lexer, keywords and coloured styles.
struct TFileTypeStyles
{
    const wchar_t* m_pszExtensions; // "/"-separated, without dots, case-sensitive; null ends
    int m_nLexer;                   // the styled text control's lexer number
    const wchar_t* m_pszKeywords;   // keyword set 0, space-separated; empty for none
    // Style numbers of the lexer and colour names, ending at the first null name.
    struct TStyle
    {
        int m_nStyle;
        const wchar_t* m_pszColour;
    } m_aStyles[32];
};

// The highlighting tables of the light and the dark theme: the six file types in the order of
// TSyntaxHighlighting 2..7, then an entry with null extensions.
extern const TFileTypeStyles s_atLightFileTypes[7];
extern const TFileTypeStyles s_atDarkFileTypes[7];

// The XML pretty-printer's lines go straight into the control.
class CEditFrameXMLParser : public wxStyledTextCtrl, public VCM::CXMLFormatter
{
public:
    CEditFrameXMLParser(wxWindow* parent, long style);

    void AddFormattedLine(const VCM::CString& line) override;
    void ResetFormatter() override {}
    bool ProcessMoreLines() const override { return true; }
};

class CTextEditorCtrl : public CEditFrameXMLParser
{
public:
    // Command ids of the control's own tools and accelerators.
    enum : int
    {
        CMD_HOST_SAVE = CMDID_SAVE_AS,
        CMD_HOST_CLOSE = 20107,
        CMD_MENU_DELETE = CMDID_DELETE,
        CMD_SELECT_ALL = 20302,
        CMD_SAVE = 20308,
        CMD_UNDO = 20309,
        CMD_REDO = 20310,
        CMD_FIND = 20311,
        CMD_CUT = 20312,
        CMD_COPY = 20313,
        CMD_PASTE = 20314,
        CMD_DELETE = 20315,
        CMD_REPLACE = 20316,
        CMD_FIND_NEXT = 20317,
        CMD_FIND_PREV = 20318,
        CMD_FONT = 20319,
        CMD_LINE_NUMBERS = 20321,
        CMD_GOTO_LINE = 20326,
    };

    CTextEditorCtrl(wxWindow* parent, long style);
    ~CTextEditorCtrl() override;

    // A revision or workspace file: fileName (may be empty) picks the file-type filter,
    // filePath becomes the save target, displayName picks the highlighting.
    void Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream,
                  const VCM::CString& fileName, const VCM::CString& filePath,
                  const VCM::CString& displayName, const VDB::TMIMERecord& type, bool editable,
                  VCM::TObjectRef<VRW::CWorkspace> workspace, const VCM::CFilePath& workspacePath,
                  CMappingNodeFactory* factory);
    // A local file in an encoding (ENC_DETECT: found while reading).
    void Populate(const VCM::CString& path, VFH::TEncoding encoding, bool editable, bool formatXML,
                  VRO::TSyntaxHighlighting mode);
    void Populate(const VCM::CString& path, VFH::TEncoding encoding, bool editable,
                  VRO::TSyntaxHighlighting mode)
    {
        Populate(path, encoding, editable, false, mode);
    }
    // A text with no file behind it; the name picks the highlighting.
    void PopulateFromString(const VCM::CString& text, const VCM::CString& name, bool editable);

    // True when saved, or when there is nothing to save to (no file path); false, with the
    // reason shown, when the file was not written.
    bool SaveFile();
    VCM::CString GetFilePath() const { return m_strFilePath; }
    // Makes the path the save target of whatever the control shows, in the encoding, with a
    // byte-order mark when asked.
    void SetFilePath(const VCM::CString& path, VFH::TEncoding encoding, bool byteOrderMark = false);
    // Whether a save may write the file (the rules above).
    bool CanSaveFile() const { return m_bSaveable; }
    VFH::TEncoding GetFileEncoding() const { return m_eFileEncoding; }
    bool HadByteOrderMark() const { return m_bByteOrderMark; }

    // Searches forward for the text, from line (1-based; 0: the caret).
    void FindText(const VCM::CString& text, unsigned int line);
    // One search step with the current find text; false when nothing was found.
    bool DoFind(bool forward);
    void ShowLineNumbers(bool show);
    // The editor font of the settings into the font (teletype when none is stored).
    void LoadFont(wxFont& font);
    static bool IsEditKeyCode(const wxKeyEvent& event);

    // Highlighting.
    VRO::TSyntaxHighlighting GetSyntaxHighlighting(const VDB::TMIMERecord& type,
                                                   VRO::CMIMEAppConfig& config,
                                                   VRO::TMIMEAppFilter& filter);
    void SetStyles(const VCM::CString& name, const wxFont& font, VRO::TSyntaxHighlighting mode);
    void SetStyles(const wxFont& font);
    static const TFileTypeStyles* GetFileTypes();
    // The colour a style table names, as the toolkit's colour database holds it (GTK would
    // read some names, such as "DARK GREY", as the lighter web colours).
    static wxColour GetStyleColour(const wchar_t* name);
    static int GetHighlightingIndex(VRO::TSyntaxHighlighting mode) { return mode - 2; }
    const TFileTypeStyles* GetFileTypeEntry() const { return m_pFileType; }

    // The tools of the control on a tool bar (Save to Font).
    void AppendToolbarTools(wxToolBar* toolbar, bool bigIcons);
    static std::vector<wxAcceleratorEntry> GetAcceleratorEntries();
    void CreateAcceleratorTable();

    // The dialogs in use (null when none), for the tests.
    CFindDlg* GetFindDlg() const { return m_pFindDlg; }
    wxFindReplaceDialog* GetReplaceDlg() const { return m_pReplaceDlg; }
    const VCM::CString& GetFindTextValue() const { return m_strFindText; }

    // The handlers the hosting windows hand their commands to.
    void OnSave(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnFindPrev(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void OnFindDialog(wxFindDialogEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    void OnUpdateFind(wxUpdateUIEvent& event);
    void OnUpdateFindNext(wxUpdateUIEvent& event);
    void OnUpdateFindPrev(wxUpdateUIEvent& event);
    void OnUpdateCut(wxUpdateUIEvent& event);
    void OnUpdateCopy(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);
    void OnUpdateReplace(wxUpdateUIEvent& event);

private:
    // Loads the stream into the control; see the rules above for what becomes saveable.
    void DoPopulate(VFH::CReadStream* stream, VFH::TEncoding encoding, bool editable,
                    bool formatXML, bool saveable);
    // Reads the whole stream into the text; false on a read or conversion error.
    bool ReadText(VFH::CReadStream* stream, bool& replaced);
    void OnChangeFont(wxCommandEvent& event);
    void OnGotoLine(wxCommandEvent& event);
    void OnShowLineNumbers(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event);
    // The check-out offer of a key typed into the read-only text.
    void OfferWritable();
    void ReplaceFound(wxFindDialogEvent& event, bool all);

    VCM::CString m_strFilePath;                   // save target and name in messages; may be empty
    VCM::CString m_strFindText;                   // the current search
    unsigned int m_nFindFlags = 0;                // 1 down, 2 whole word, 4 match case
    wxFindReplaceData* m_pFindData;               // the replace dialog's data; owned
    CFindDlg* m_pFindDlg = nullptr;               // modeless child; null when none
    wxFindReplaceDialog* m_pReplaceDlg = nullptr; // modeless; null when none
    VFH::TEncoding m_eFileEncoding = VFH::ENC_SYSTEM; // the file's encoding on disk
    int m_nSearchStart = 0;                           // anchor when a search began at the dialog
    bool m_bStartPoint = false;                       // the last step passed the search start
    bool m_bEditable = false;                         // may become writable through the offer
    bool m_bSaveable = false;                         // a save may write the file (rules above)
    bool m_bByteOrderMark = false;                    // the file began with a byte-order mark
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;    // the file's workspace; may be empty
    VCM::CFilePath m_oWorkspacePath;                  // the file's path in the workspace
    CMappingNodeFactory* m_pFactory = nullptr;        // refreshed after a check-out; not owned
    VRO::CFont m_oEditorFont;                         // the text's font
    const TFileTypeStyles* m_pFileType = nullptr;     // chosen highlighting; null: none yet
    bool m_bMono = false;                             // binary content: the monospaced font setting

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
