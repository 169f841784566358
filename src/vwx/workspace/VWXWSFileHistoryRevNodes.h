#pragma once

// The revisions of a workspace file in its history: a local revision (kind 121), made here and
// not part of a submitted changeset, and a submitted revision (kind 120) with its changeset and
// item. Both compare, view, save, revert the file back to the revision and roll it back.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBWSChangeTables.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXWSFileHistoryParts.h"

#include <functional>

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory;

class CWSFileHistoryBaseRevNode : public CNode, public IWSFileHistoryRevision
{
public:
    CWSFileHistoryBaseRevNode(CWorkspaceNodeFactory* factory, TNodeType type,
                              const VDB::TFileRevRecord& record, const VCM::CFilePath& path);

    const VDB::TFileRevRecord& GetFileRevRec() const { return m_tFileRev; }
    const VCM::CFilePath& GetHeadPath() const { return m_oHeadPath; }
    CWorkspaceNodeFactory* GetMappingFactory() const;
    const VDB::TFileRevRecord& GetRevisionRecord() const override { return m_tFileRev; }
    const VCM::CFilePath& GetRevisionHeadPath() const override { return m_oHeadPath; }
    CMappingNodeFactory* GetRevisionFactory() const override;
    VCM::CString GetRevisionDescription() const override { return VCM::CString(); }

    VCM::CString GetListColTxt(int column) override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    void Compare(CPerspectivePtr psp, bool useDefault);
    void View(CPerspectivePtr psp, bool useDefault);
    // Takes this revision's change back as a pending change.
    void Undo(CPerspectivePtr psp);
    // Checks the file out and writes this revision over it.
    void Revert(CPerspectivePtr psp);
    // Writes the revision to a file the user names.
    void Save(CPerspectivePtr psp);
    // Asks where to save (parent, proposed name, wildcard, dialog style); false on Cancel. The
    // toolkit's save dialog unless a test installs another; empty restores it.
    using TSavePathAsker =
        std::function<bool(wxWindow* parent, const wxString& name, const wxString& wildcard,
                           long style, wxString& path)>;
    void CompareWithLocal(CPerspectivePtr psp, bool useDefault);

protected:
    // The repository lets this user change workspace files.
    bool MayChangeFiles() const;

private:
    VDB::TFileRevRecord m_tFileRev; // the revision
    VCM::CFilePath m_oHeadPath;     // the history's path of the file
};

class CWSFileHistoryLocalRevNode : public CWSFileHistoryBaseRevNode
{
public:
    CWSFileHistoryLocalRevNode(CWorkspaceNodeFactory* factory, const VDB::TFileRevRecord& record,
                               const VCM::CFilePath& path)
        : CWSFileHistoryBaseRevNode(factory, NODE_WS_FILE_HISTORY_LOCAL_REV, record, path)
    {
    }
    EImageId GetTreeImage(bool) override { return static_cast<EImageId>(9); }
};

class CWSFileHistorySubmittedRevNode : public CWSFileHistoryBaseRevNode
{
public:
    CWSFileHistorySubmittedRevNode(CWorkspaceNodeFactory* factory,
                                   const VDB::TFileRevRecord& record, const VCM::CFilePath& path,
                                   unsigned int serverRevision, const VDB::TChangeRecord& change,
                                   const VDB::TChangeItemRecord& item);

    const VDB::TChangeRecord& GetChangeRec() const { return m_tChange; }
    const VDB::TChangeItemRecord& GetChangeItemRec() const { return m_tChangeItem; }
    unsigned int GetServerRevision() const { return m_nServerRevision; }
    VCM::CString GetRevisionDescription() const override { return m_tChange.Description; }
    void ShowChangeset(CPerspectivePtr psp);

    VCM::CString GetListColTxt(int column) override;
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetToolTip() override { return m_tChange.Description; }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

private:
    unsigned int m_nServerRevision; // 0: none
    VDB::TChangeRecord m_tChange;
    VDB::TChangeItemRecord m_tChangeItem;
};

// The save question of CWSFileHistoryBaseRevNode in the program's services (tests); empty: the
// toolkit's dialog.
struct CWSFileHistoryRevHooks
{
    CWSFileHistoryBaseRevNode::TSavePathAsker m_fSavePathAsker;
};

} // namespace TARNIX::VWX
