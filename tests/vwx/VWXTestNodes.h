#pragma once

// Nodes for the GUI's tests: a node whose children, columns and colour state come from a
// script, the factory that owns them and records their removal, and a main window that
// records what nodes ask of it (redraws, deferred refreshes) and can take deferred requests.

#include "vcm/VCMException.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXNode.h"
#include "vwx/VWXNodeFactory.h"
#include "vwx/VWXTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace TARNIX::TEST
{

class CTestNodeFactory;

// A failure of a scripted producer.
class ETestProducer : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override { return L"server went away"; }
};

class CTestNode : public VWX::CNode
{
public:
    CTestNode(CTestNodeFactory* factory, const VCM::CString& title,
              VWX::TNodeType type = VWX::NODE_STREAM_FOLDER, unsigned int properties = 0x0E);

    // The children the next productions give, in order; a producer that throws after the
    // first `throwAfter` entries when throwAfter >= 0.
    std::vector<CTestNode*> m_aScript;
    int m_nThrowAfter = -1;
    // Column texts; column count is their number.
    std::vector<std::wstring> m_aColumns;
    std::vector<std::wstring> m_aHeaders;
    int m_nColour = 0;
    bool m_bOnlyWithChildren = false;
    bool m_bOffline = false;   // each production reports that the server was needed
    int m_nProductions = 0;    // how often the producer ran
    static int s_nColTxtCalls; // column texts asked of any test node
    // The nodes asked for a column text: a repaint asks the same rows again, so a bound on rows
    // never drawn counts nodes, not calls.
    static std::unordered_set<const CTestNode*> s_aColTxtAsked;
    static void ResetColTxtAsked()
    {
        s_nColTxtCalls = 0;
        s_aColTxtAsked.clear();
    }
    std::function<bool(unsigned int)> m_fUpdateUI;               // null: the base rule
    std::function<bool(unsigned int, VWX::CNodePtr)> m_fChildUI; // null: the base rule

    bool m_bCanDrag = false;
    bool m_bBold = false;
    // List images, not selected and selected; IMAGE_NONE: the tree image.
    VWX::EImageId m_aListImage[2] = {VWX::IMAGE_NONE, VWX::IMAGE_NONE};
    bool IsBold() override { return m_bBold; }
    VWX::EImageId GetListImage(bool selected) override
    {
        const VWX::EImageId image = m_aListImage[selected ? 1 : 0];
        return image != VWX::IMAGE_NONE ? image : CNode::GetListImage(selected);
    }
    // Command calls are logged here ("cmd <title> <id>", "child <title> <child> <id>",
    // "multi <title> <count> <id>"); the answers come from the functions (null: false).
    std::vector<std::string>* m_pLog = nullptr;
    std::function<bool(unsigned int)> m_fCmd;
    std::function<bool(unsigned int)> m_fChildCmd;
    std::function<bool(unsigned int)> m_fMultiCmd;
    bool OnTreeCmd(unsigned int id, VWX::CPerspectivePtr) override;
    bool OnChildTreeCmd(unsigned int id, VWX::CPerspectivePtr, VWX::CNodePtr child) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<VWX::CNodePtr>& nodes,
                        VWX::CPerspectivePtr) override;
    std::vector<std::vector<unsigned int>> m_aDrops; // IDs of each drop taken

    bool CanDrag() override { return m_bCanDrag; }
    bool CanDrop(const VCM::CArray<VWX::CNodePtr>& nodes) override { return nodes.GetSize() > 0; }
    bool DoDrop(const VCM::CArray<VWX::CNodePtr>& nodes) override;
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override;
    int GetListColCount() const override { return static_cast<int>(m_aColumns.size()); }
    VCM::CString GetListColHeader(int col) const override;
    VCM::CString GetListColTxt(int col) override;
    int GetListItemColourEnum() override { return m_nColour; }
    bool OnlyDisplayedWithChildren() const override { return m_bOnlyWithChildren; }
    bool OnTreeUpdateUI(unsigned int id) override
    {
        return m_fUpdateUI ? m_fUpdateUI(id) : CNode::OnTreeUpdateUI(id);
    }
    bool OnChildTreeUpdateUI(unsigned int id, VWX::CNodePtr child) override
    {
        return m_fChildUI ? m_fChildUI(id, child) : CNode::OnChildTreeUpdateUI(id, child);
    }
};

// Owns its nodes; RemoveNode records the ID and destroys the node.
class CTestNodeFactory : public VWX::CNodeFactory
{
public:
    ~CTestNodeFactory() override;
    CTestNode* Make(const VCM::CString& title, VWX::TNodeType type = VWX::NODE_STREAM_FOLDER);
    // Takes a node made elsewhere (another class or other properties) into the factory.
    void Adopt(VWX::CNode* node) { m_aNodes.push_back(node); }
    void RemoveNode(VWX::CNode* node) override;
    VWX::CConnectionNodeFactory* GetConnectionFactory() override { return nullptr; }
    bool IsLive(VWX::CNode* node) const;

    std::vector<unsigned int> m_aRemoved; // IDs in removal order

private:
    std::vector<VWX::CNode*> m_aNodes; // live nodes; destroyed with the factory
};

// A main window that records node redraws and deferred requests.
class CNodeFrame : public CRecordingFrame
{
public:
    void RefreshNodeWindows(VWX::CNodePtr node, bool deep) override;
    bool SupportIdleNodeRefresh() override { return m_bDefer; }
    void SetNodeNeedsRefresh(VWX::CNodePtr node, bool subtree) override;
    void FlagNodeHasBeenRefreshed(VWX::CNodePtr node, bool subtree) override;
    bool GetForceRefresh() override { return m_bForce; }
    void RegisterServer(wxWindow*) override { ++m_nRegisterServer; }

    bool m_bDefer = false;
    bool m_bForce = false;
    int m_nRegisterServer = 0;          // register-server wizards run
    std::vector<std::string> m_aEvents; // "dirty <id>", "queue <id> <subtree>", "done ..."
    int DirtyCount(unsigned int id) const;
};

// A GUI test whose main window is a CNodeFrame.
class CNodeTest : public CGuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    CNodeFrame* m_pNodeFrame = nullptr;
    std::unique_ptr<CTestNodeFactory> m_pFactory;
};

} // namespace TARNIX::TEST
