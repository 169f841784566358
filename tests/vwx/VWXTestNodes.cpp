/*
 * Supplies tree nodes whose children, texts and command answers are set by the test, a factory
 * that owns them, and a frame that records refresh requests as text. Nodes and frame write down
 * what the program asks of them, and a test compares those records afterwards. The fixture puts
 * the frame into the application before it makes the factory, and frees the nodes before the base
 * fixture tears down.
 */
#include "vwx/VWXTestNodes.h"

#include <algorithm>

namespace TARNIX::TEST
{

CTestNode::CTestNode(CTestNodeFactory* factory, const VCM::CString& title, VWX::TNodeType type,
                     unsigned int properties)
    : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, title, properties)
{
}

// With three scripted children and m_nThrowAfter 1, the first child is added and the throw comes
// at index 1, leaving a partial list. A negative value, or one not below the script's size, never
// throws.
void CTestNode::DoRefresh(VCM::CArray<VWX::CNodePtr>& children)
{
    ++m_nProductions;
    if (m_bOffline)
        SetNeedOnlineConnection();
    for (size_t i = 0; i < m_aScript.size(); ++i)
    {
        if (m_nThrowAfter >= 0 && static_cast<int>(i) == m_nThrowAfter)
            throw ETestProducer();
        children.Add(VWX::CNodePtr(m_aScript[i]));
    }
}

// Keeps IDs rather than pointers, so the record stays readable after the nodes are deleted.
bool CTestNode::DoDrop(const VCM::CArray<VWX::CNodePtr>& nodes)
{
    std::vector<unsigned int> ids;
    for (int i = 0; i < nodes.GetSize(); ++i)
        ids.push_back(nodes[i]->GetID());
    m_aDrops.push_back(ids);
    return true;
}

bool CTestNode::OnTreeCmd(unsigned int id, VWX::CPerspectivePtr psp)
{
    if (m_pLog)
        m_pLog->push_back("cmd " + GetTitle().utf8_string() + " " + std::to_string(id));
    return m_fCmd ? m_fCmd(id) : CNode::OnTreeCmd(id, psp);
}

// Unlike the other two command methods, this one does not fall back on CNode: without a handler
// the answer is false.
bool CTestNode::OnChildTreeCmd(unsigned int id, VWX::CPerspectivePtr, VWX::CNodePtr child)
{
    if (m_pLog)
        m_pLog->push_back("child " + GetTitle().utf8_string() + " " +
                          child->GetTitle().utf8_string() + " " + std::to_string(id));
    return m_fChildCmd && m_fChildCmd(id);
}

bool CTestNode::OnListMultiCmd(unsigned int id, const VCM::CArray<VWX::CNodePtr>& nodes,
                               VWX::CPerspectivePtr psp)
{
    if (m_pLog)
        m_pLog->push_back("multi " + GetTitle().utf8_string() + " " +
                          std::to_string(nodes.GetSize()) + " " + std::to_string(id));
    return m_fMultiCmd ? m_fMultiCmd(id) : CNode::OnListMultiCmd(id, nodes, psp);
}

VCM::CString CTestNode::GetListColHeader(int col) const
{
    if (col < 0 || col >= static_cast<int>(m_aHeaders.size()))
        return VCM::CString();
    return VCM::CString(m_aHeaders[col].c_str());
}

// Shared by all test nodes. Asking one node for three columns adds 3 to the count but one entry to
// the set, whose pointers may outlive their nodes and serve only as identities.
int CTestNode::s_nColTxtCalls = 0;
std::unordered_set<const CTestNode*> CTestNode::s_aColTxtAsked;

VCM::CString CTestNode::GetListColTxt(int col)
{
    ++s_nColTxtCalls;
    s_aColTxtAsked.insert(this);
    // A node without scripted columns still shows its tree text in column 0.
    if (col < 0 || col >= static_cast<int>(m_aColumns.size()))
        return col == 0 ? GetTreeTxt() : VCM::CString();
    return VCM::CString(m_aColumns[col].c_str());
}

CTestNodeFactory::~CTestNodeFactory()
{
    // Children first would not matter: every node unlinks itself as it goes.
    while (!m_aNodes.empty())
    {
        // Taken off the list before the delete, so a RemoveNode call for it during its destruction
        // finds nothing and cannot delete it twice.
        VWX::CNode* node = m_aNodes.back();
        m_aNodes.pop_back();
        delete node;
    }
}

// The factory keeps ownership; callers only borrow the pointer.
CTestNode* CTestNodeFactory::Make(const VCM::CString& title, VWX::TNodeType type)
{
    CTestNode* node = new CTestNode(this, title, type);
    m_aNodes.push_back(node);
    return node;
}

// A node not on the list is ignored. The ID has to be read before the delete.
void CTestNodeFactory::RemoveNode(VWX::CNode* node)
{
    auto found = std::find(m_aNodes.begin(), m_aNodes.end(), node);
    if (found == m_aNodes.end())
        return;
    m_aNodes.erase(found);
    m_aRemoved.push_back(node->GetID());
    delete node;
}

bool CTestNodeFactory::IsLive(VWX::CNode* node) const
{
    return std::find(m_aNodes.begin(), m_aNodes.end(), node) != m_aNodes.end();
}

void CNodeFrame::RefreshNodeWindows(VWX::CNodePtr node, bool deep)
{
    m_aEvents.push_back("dirty " + std::to_string(node->GetID()) + (deep ? " deep" : ""));
    CFrameBase::RefreshNodeWindows(node, deep);
}

// Only records the request, where RefreshNodeWindows also passes it on to the base.
void CNodeFrame::SetNodeNeedsRefresh(VWX::CNodePtr node, bool subtree)
{
    m_aEvents.push_back("queue " + std::to_string(node->GetID()) + (subtree ? " subtree" : ""));
}

void CNodeFrame::FlagNodeHasBeenRefreshed(VWX::CNodePtr node, bool subtree)
{
    m_aEvents.push_back("done " + std::to_string(node->GetID()) + (subtree ? " subtree" : ""));
}

// Compares whole strings, so "dirty 12" does not count for ID 1.
int CNodeFrame::DirtyCount(unsigned int id) const
{
    const std::string want = "dirty " + std::to_string(id);
    int count = 0;
    for (const std::string& event : m_aEvents)
        if (event == want || event == want + " deep")
            ++count;
    return count;
}

void CNodeTest::SetUp()
{
    CGuiTest::SetUp();
    m_pNodeFrame = new CNodeFrame;
    wxGetApp().SetFrame(m_pNodeFrame);
    m_pNodeFrame->Show();
    m_pFactory = std::make_unique<CTestNodeFactory>();
    Pump();
}

void CNodeTest::TearDown()
{
    m_pFactory.reset();
    CGuiTest::TearDown();
}

} // namespace TARNIX::TEST
