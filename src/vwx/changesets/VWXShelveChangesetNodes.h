#pragma once

// The shelvesets of a stream in the stream browser: "Shelved Changesets" (kind 104), one node
// per shelveset (105) that opens it read-only in the changeset window, deletes it or gives up
// its ownership, and one per shelved item (106) that opens or saves the shelved file. The
// stream's node factory keeps them (makers registered by InstallShelvesetNodes). Offline the
// lists ask for the connection instead of failing; every server call runs under the
// connection's cancellable progress.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXChangeItemSource.h"

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CShelveChangesetsNode : public CNode
{
public:
    explicit CShelveChangesetsNode(CStreamNodeFactory* factory);
    ~CShelveChangesetsNode() override;

    CStreamNodeFactory* GetStreamFactory() const;
    VCM::CString GetListColTxt(int col) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;
};

class CShelveChangesetNode : public CNode, public IChangesetDescription
{
public:
    CShelveChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change);
    ~CShelveChangesetNode() override;

    const VRO::TChange& GetChange() const { return m_tChange; }
    void UpdateChange(const VRO::TChange& change) { m_tChange = change; }
    CStreamNodeFactory* GetStreamFactory() const;
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int col) const override;
    int GetListColFormat(int) const override { return 0; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    static constexpr int N_REFNO_COL = 0;
    static constexpr int N_CLIENT_COL = 1;
    static constexpr int N_DESC_COL = 2;
    static constexpr int N_DATE_COL = 3;

private:
    VRO::TChange m_tChange; // the shelveset
};

class CShelveChangesetItemNode : public CNode, public IChangeItemSource
{
public:
    CShelveChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item);
    ~CShelveChangesetItemNode() override;

    // A copy of the item; true when it names its shelveset.
    bool GetChangeItem(VRO::TChangeItem& item) override;
    VCM::CString GetChangeID() const { return m_tItem.m_strChangeID; }
    unsigned int GetItemNo() const { return m_tItem.m_nItemNo; }
    void UpdateChangeItem(const VRO::TChangeItem& item) { m_tItem = item; }
    CStreamNodeFactory* GetStreamFactory() const;
    // Opens a read-only copy of the shelved file: in the type's default editor, or the one
    // the user picks.
    void View(CPerspectivePtr perspective, bool defaultEditor);
    // Writes the shelved file where the user says.
    void SaveAs();

    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    void PopulateListMenu(CCommonMenu& menu) override;

    static constexpr int N_FILENAME_COL = 0;
    static constexpr int N_LOCKS_COL = 1;
    static constexpr int N_RENAME_COL = 2;

private:
    VRO::TChangeItem m_tItem; // the shelved item
};

// The shared rules of the shelveset commands of a stream's list and of the user's own list.
namespace ShelvesetCommands
{
// Asks with the remembered-answer key, then deletes; true when the server deleted it.
bool Delete(VRO::CReposViewProxy* repos, const VRO::TChange& change, const wchar_t* key);
// True when the server gave the ownership up.
bool RemoveOwnership(VRO::CReposViewProxy* repos, const VRO::TChange& change);
} // namespace ShelvesetCommands

// Registers the makers of kinds 104 to 106 with the stream factory and 114 and 115 with the
// repository factory (part of InstallChangesetNodes).
void InstallShelvesetNodes(CServices& services);

} // namespace TARNIX::VWX
