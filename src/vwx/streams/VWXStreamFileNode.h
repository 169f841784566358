#pragma once

// The node of one file of a stream as the server holds it: its head revision, modification
// time, the client that changes or locks it and its file type, and the file commands (open the
// head revision in the built-in editor, the default or a chosen application, save it, show its
// annotated history, unlock it, its properties). Selected, it shows the head revision read-only in
// an editor window.

#include "vwx/nodes/VWXFolderItemNode.h"
#include "vwx/services/VWXCommandIds.h"

#include <functional>
#include <memory>

class wxWindow;

namespace TARNIX::VRO
{
struct TFile;
}

namespace TARNIX::VWX
{

class CStreamTreeFactory;
struct TStreamRevision;

// The commands of the stream browser's file nodes.
enum TStreamFileCommand : unsigned int
{
    CMD_FILE_SAVE_AS = CMDID_SAVE_AS,
    CMD_FILE_HISTORY = CMDID_FILE_HISTORY,
    CMD_FILE_ANNOTATE = CMDID_FILE_ANNOTATE,
    CMD_FILE_ACTIVATE = CMDID_OPEN,
    CMD_FILE_OPEN_WITH = CMDID_OPEN_WITH,
    CMD_FILE_OPEN_DEFAULT = CMDID_OPEN_DEFAULT,
    CMD_FILE_OPEN_EDITOR = CMDID_OPEN_EDITOR,
    CMD_FILE_PROPERTIES = CMDID_PROPERTIES,
    CMD_FILE_UNLOCK = CMDID_UNLOCK,
    CMD_FILE_ADVANCED = 20210,
};

// What the file nodes of the stream browser share: the menu of their viewing commands, the
// downloads behind them and the editor windows they open.
class CStreamFileCommands
{
public:
    // Asks where to save (title "Save File As", the name and wildcard offered); false when
    // cancelled. A test installs its own; empty: the toolkit's dialog.
    using TSavePathAsker = std::function<bool(wxWindow* parent, const VCM::CString& name,
                                              const VCM::CString& wildcard, VCM::CString& path)>;
    // "*.*" for a name without extension, else "*.<the part after the last dot>".
    static VCM::CString Wildcard(const VCM::CString& name);
    // The name offered to save under: one item, never "", "." or "..", never holding a
    // separator or NUL (empty then: the user types one).
    static VCM::CString OfferedName(const VCM::CString& name);

    static void AppendViewingItems(CCommonMenu& menu);
    // The editor window of the revision as the node's display window, made from the kept
    // copy. Without one: null now (the perspective shows the node's list meanwhile), and the
    // copy is downloaded in the background; when it has come and the perspective still shows
    // the node, the node's window is opened again (with `reopenMode` at or above 0: opened in
    // that launch mode whatever the perspective shows). Null too without an editor. The editor
    // moves to `line` (from 1; 0 the top) and finds `find` from there.
    static IWndDetail* MakeDisplayWnd(CStreamTreeFactory& factory, const TStreamRevision& what,
                                      CPerspectivePtr psp, unsigned int nodeID,
                                      const VCM::CString& find = VCM::CString(),
                                      unsigned int line = 0, int reopenMode = -1);
    // Editor types: 0 the built-in editor, 1 the file type's application, 2 one chosen.
    static void Open(CStreamTreeFactory& factory, const TStreamRevision& what, CPerspectivePtr psp,
                     int editorType, EImageId image);
    static void OpenWithAssociated(CStreamTreeFactory& factory, const TStreamRevision& what);
    static void Save(CStreamTreeFactory& factory, const TStreamRevision& what, long modified);
    // The annotate view of the revision once downloaded, made by the annotate views; a binary
    // file is refused with its path named. Nothing happens when the node of `nodeID` went
    // meanwhile.
    static void ShowAnnotatedHistory(CStreamTreeFactory& factory, const TStreamRevision& what,
                                     CPerspectivePtr psp, unsigned int nodeID);
    // The file's revision history in the perspective; whether the server keeps one.
    static void OpenHistory(CStreamTreeFactory& factory, const VCM::CFilePath& path,
                            unsigned int fileID, EImageId image, CPerspectivePtr psp);
    static bool HistoryEnabled(CStreamTreeFactory* factory);
    // The activation (double click, Return): Ctrl opens the default application, else Shift
    // the built-in editor, else the file type's application.
    static int ActivationEditorType();
};

class CStreamFileNode : public CFolderItemNode
{
public:
    static constexpr EImageId IMAGE_FILE = static_cast<EImageId>(13);
    static constexpr EImageId IMAGE_LOCKED = static_cast<EImageId>(18);
    static constexpr unsigned short STATE_LOCKED = 0x2;

    CStreamFileNode(CStreamTreeFactory* factory, const VRO::TFile& file,
                    const VCM::CFilePath& path);
    ~CStreamFileNode() override;

    const VRO::TFile& GetFile() const { return *m_pFile; }
    unsigned int GetFileID() const;
    VCM::CString GetFileName() const;
    CStreamTreeFactory* GetFactory() const;
    // Takes the newer record and redraws the node.
    void UpdateFile(const VRO::TFile& file);

    void OnFileOpen(CPerspectivePtr psp, int editorType);
    void OnFileOpenWithAssociated();
    void OnFileSave();
    void OnUnlock();
    // The file property sheet; its OK refreshes the parents.
    void OnEditProperties();
    // The annotate view of the head revision, once downloaded; a binary file is refused.
    void OnFileShowAnnotatedHistory(CPerspectivePtr psp);

    int GetDisplayWndType() override { return 5; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    EImageId GetTreeImage(bool selected) override;
    int GetListItemColourEnum() override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    VCM::CString GetNameColTxt() override;
    VCM::CString GetRevisionColTxt() override;
    VCM::CString GetDateColTxt() override;
    VCM::CString GetLockedByColTxt() override;
    VCM::CString GetFileTypeColTxt() override;

private:
    TStreamRevision Head() const;

    std::unique_ptr<VRO::TFile> m_pFile; // the record as last listed; never null
};

// The save question of CStreamFileCommands in the program's services (tests); empty: the toolkit's
// dialog.
struct CStreamFileHooks
{
    CStreamFileCommands::TSavePathAsker m_fSavePathAsker;
};

} // namespace TARNIX::VWX
