/*
 * Supplies the tree node titled My Tasks, its list column headers and a page maker that all such
 * nodes share through one static slot.
 */
#include "vwx/VWXMyTasksNode.h"

#include "vwx/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{
CMyTasksNode::TPageMaker& PageMaker()
{
    // Constructed on the first call, so SetPageMaker works even from another file's static
    // initialiser.
    static CMyTasksNode::TPageMaker maker;
    return maker;
}
} // namespace

CMyTasksNode::CMyTasksNode(CReposNodeFactory* factory, TNodeType type)
    : CNode(type, factory, IMAGE, IMAGE, L"My Tasks", 0)
{
}

CMyTasksNode::~CMyTasksNode() = default;

CReposNodeFactory* CMyTasksNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

VCM::CString CMyTasksNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"ID";
    case 1:
        return L"Name";
    default:
        return VCM::CString();
    }
}

void CMyTasksNode::SetPageMaker(TPageMaker maker)
{
    PageMaker() = std::move(maker);
}

const CMyTasksNode::TPageMaker& CMyTasksNode::GetPageMaker()
{
    return PageMaker();
}

} // namespace TARNIX::VWX
