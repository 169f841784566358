// Dragging nodes: the data carries node IDs in its own format, never touches the node
// clipboard, refuses other data, and a drop sees only the dragged nodes that still exist.

#include "vwx/VWXTestNodes.h"
#include "vwx/app/VWXDnDDataObject.h"

#include <gtest/gtest.h>

#include <wx/dataobj.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CDnDDataObject;
using VWX::CNodePtr;

class DnDTest : public CNodeTest
{
};

TEST_F(DnDTest, ADropSeesTheDraggedNodesThatStillExist)
{
    CTestNode* a = m_pFactory->Make(L"a");
    CTestNode* b = m_pFactory->Make(L"b");
    CTestNode* fixed = m_pFactory->Make(L"fixed"); // cannot be dragged
    CTestNode* target = m_pFactory->Make(L"target");
    a->m_bCanDrag = b->m_bCanDrag = target->m_bCanDrag = true;
    VCM::CArray<CNodePtr> clip;
    clip.Add(CNodePtr(fixed));
    m_pNodeFrame->SetCopyNodes(clip, false);

    CDnDDataObject drag;
    for (CTestNode* node : {a, b, fixed})
        drag.Add(CNodePtr(node));
    drag.Add(CNodePtr());
    EXPECT_TRUE(m_pNodeFrame->HaveCopiedItems()); // the clipboard is left alone

    // Through the bytes, as the toolkit hands them from the source to the target.
    std::string bytes(drag.GetDataSize(), '\0');
    ASSERT_TRUE(drag.GetDataHere(&bytes[0]));
    CDnDDataObject dropped;
    ASSERT_TRUE(dropped.SetData(bytes.size(), bytes.data()));
    VCM::CArray<CNodePtr> nodes;
    dropped.GetNodes(nodes);
    ASSERT_EQ(nodes.GetSize(), 2);
    EXPECT_TRUE(nodes[0] == CNodePtr(a));

    EXPECT_FALSE(dropped.CanDrop(CNodePtr(a))); // never onto a dragged node
    EXPECT_FALSE(dropped.CanDrop(CNodePtr()));
    EXPECT_TRUE(dropped.CanDrop(CNodePtr(target)));

    // b goes away during the drag: the drop gets a alone.
    m_pFactory->RemoveNode(b);
    EXPECT_TRUE(dropped.DoDrop(CNodePtr(target)));
    EXPECT_EQ(target->m_aDrops, (std::vector<std::vector<unsigned int>>{{a->GetID()}}));

    // Other data never becomes nodes: text, a short block, another program's block.
    CDnDDataObject other;
    const std::string text = "hello";
    EXPECT_FALSE(other.SetData(text.size(), text.data()));
    EXPECT_FALSE(other.SetData(bytes.size() - 1, bytes.data()));
    std::string foreign = bytes;
    foreign[4] ^= 0x5A;
    EXPECT_FALSE(other.SetData(foreign.size(), foreign.data()));
    EXPECT_FALSE(other.CanDrop(CNodePtr(target)));
    EXPECT_FALSE(other.DoDrop(CNodePtr(target)));
    EXPECT_NE(CDnDDataObject::GetNodeFormat(), wxDataFormat(wxDF_UNICODETEXT));
}

} // namespace
} // namespace TARNIX::TEST
