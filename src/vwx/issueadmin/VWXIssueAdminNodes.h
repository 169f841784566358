#pragma once

// The issue administration tree of a server, below its connection node: "Issue Admin", one node
// per issue type, and below each type "Fields", "States", "Actions", "State Transition Matrix"
// and "Form Editor"; the lists show one node per field, state and action. The connection node
// factory makes and caches every node (kinds 48 to 57); type, field, state and action nodes take
// the newest record each time the factory is asked for them, the list nodes keep the type
// record of their making (the actions node reads its type again at every refresh, so that the
// creation action is current).
//
// Refreshes never connect: without a connection nothing is listed, and while connected without
// an online connection the lists ask for one (the offline view). The commands fetch the online
// connection afresh, run every server call under the connection's progress, pumping and
// cancellable, and report through the main window's error and information displays. The
// wizards and the type's property sheet are reached through CIssueAdminOpeners; a command
// whose window is not registered is disabled.

#include "vro/VROIssueRecords.h"
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxissueadmin/VWXIssueAdminNodeTypes.h"

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

// What every node of the tree shares: its factory.
class CIssueAdminNodeBase : public CNode
{
public:
    using CNode::CNode;
    CConnectionNodeFactory* GetFactory() const;
};

class CIssueAdminNode : public CIssueAdminNodeBase
{
public:
    explicit CIssueAdminNode(CConnectionNodeFactory* factory);

    VCM::CString GetTitle() override { return L"Issue Administration"; }
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
};

// The nodes that hold a type record.
class CIssueAdminTypeHolder : public CIssueAdminNodeBase
{
public:
    CIssueAdminTypeHolder(TNodeType kind, CConnectionNodeFactory* factory, EImageId image,
                          const VCM::CString& name, unsigned int properties,
                          const VRO::TIssueType& type);
    unsigned int GetTypeID() const { return m_tType.ID; }
    const VRO::TIssueType& GetIssueType() const { return m_tType; }

protected:
    // The title's format with the held type's name.
    VCM::CString TypeTitle(const wchar_t* format) const;
    VRO::TIssueType m_tType;
};

class CIssueAdminTypeNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminTypeNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    // Takes the record when it differs.
    void UpdateType(const VRO::TIssueType& type);

    VCM::CString GetTitle() override { return TypeTitle(L"Issue '%s' Administration"); }
    VCM::CString GetTreeTxt() override { return m_tType.Name; }
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    void CreateTemplate();
    void DeleteType();
    void Properties();
};

class CIssueAdminFieldsNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminFieldsNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    VCM::CString GetTitle() override { return TypeTitle(L"Issue '%s' Fields"); }
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
};

class CIssueAdminStatesNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminStatesNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    VCM::CString GetTitle() override { return TypeTitle(L"Issue '%s' States"); }
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
};

class CIssueAdminActionsNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminActionsNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    VCM::CString GetTitle() override { return TypeTitle(L"Issue '%s' Actions"); }
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
};

class CIssueAdminSTMNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminSTMNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override { return TypeTitle(L"Issue '%s' State Transition Matrix"); }
};

// The type's form: the XRC text fetched at every refresh, shown in the form editor that the
// form editor registers (CFormEditorMakers); without the text or the maker, the offline view.
class CIssueAdminFormEditorNode : public CIssueAdminTypeHolder
{
public:
    CIssueAdminFormEditorNode(CConnectionNodeFactory* factory, const VRO::TIssueType& type);
    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool IsFormFetched() const { return m_bFetched; }
    const VCM::CString& GetFormText() const { return m_strForm; }

private:
    bool m_bFetched = false;
    VCM::CString m_strForm;
};

class CIssueAdminFieldNode : public CIssueAdminNodeBase, public IIssueAdminRecordNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_TYPE_COL = 1;
    static constexpr int N_LABEL_COL = 2;

    CIssueAdminFieldNode(CConnectionNodeFactory* factory, const VRO::TIssueField& field);
    void UpdateField(const VRO::TIssueField& field) { m_tField = field; }
    unsigned int GetFieldID() const { return m_tField.ID; }
    unsigned int GetRecordID() const override { return m_tField.ID; }
    const VRO::TIssueField& GetField() const { return m_tField; }

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    VRO::TIssueField m_tField;
};

class CIssueAdminStateNode : public CIssueAdminNodeBase, public IIssueAdminRecordNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_LABEL_COL = 1;

    CIssueAdminStateNode(CConnectionNodeFactory* factory, const VRO::TIssueState& state);
    void UpdateState(const VRO::TIssueState& state) { m_tState = state; }
    unsigned int GetStateID() const { return m_tState.ID; }
    unsigned int GetRecordID() const override { return m_tState.ID; }
    const VRO::TIssueState& GetState() const { return m_tState; }

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    VRO::TIssueState m_tState;
};

class CIssueAdminActionNode : public CIssueAdminNodeBase, public IIssueAdminRecordNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_LABEL_COL = 1;
    enum : unsigned int
    {
        CMD_MAKE_CREATION = 20116, // not the set-default command
    };

    CIssueAdminActionNode(CConnectionNodeFactory* factory, const VRO::TIssueAction& action,
                          bool creation);
    void UpdateAction(const VRO::TIssueAction& action, bool creation);
    unsigned int GetActionID() const { return m_tAction.ID; }
    unsigned int GetRecordID() const override { return m_tAction.ID; }
    const VRO::TIssueAction& GetAction() const { return m_tAction; }
    bool IsCreationAction() const { return m_bCreation; }

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    void PopulateListMenu(CCommonMenu& menu) override;

    void MakeCreationAction();

private:
    VRO::TIssueAction m_tAction;
    bool m_bCreation;
};

// Registers the makers and updaters of kinds 48 to 57 with the connection node factory, after
// their kept kind and rows (InstallIssueAdminNodeRows).
void InstallIssueAdminNodes(CServices& services);

} // namespace TARNIX::VWX
