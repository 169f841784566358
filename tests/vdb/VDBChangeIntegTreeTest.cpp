// The integrations tree of a changeset: nesting and order, and lists whose parents lie
// (an entry its own ancestor, a cycle, an entry twice, a chain deeper than the bound).

#include "vdb/VDBChangeIntegTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace TARNIX;
using namespace TARNIX::VDB;

namespace
{

// "ref@depth/parent" of each entry in walk order; issues as "#ref".
std::string Shape(const CChangeIntegrations& integrations)
{
    std::string out;
    for (const TChangeIntegTreeEntry& entry : WalkChangeIntegTree(integrations))
    {
        const VCM::CString ref =
            entry.m_bIssue ? entry.m_tIssue.IssueRef : entry.m_tChange.ChangeRef;
        out += (entry.m_bIssue ? "#" : "") + std::string(ref.utf8_str().data()) + "@" +
               std::to_string(entry.m_nDepth) + "/" + std::to_string(entry.m_nParent) + " ";
    }
    return out;
}

void Change(CChangeIntegrations& list, unsigned int id, unsigned int parent, const char* ref)
{
    TChangeInteg integ;
    integ.ID = id;
    integ.ParentID = parent;
    integ.ChangeRef = VCM::CString(ref);
    list.AddInteg(integ);
}

void Issue(CChangeIntegrations& list, unsigned int id, unsigned int parent, const char* ref)
{
    TIssueInteg integ;
    integ.ID = id;
    integ.ParentID = parent;
    integ.IssueRef = VCM::CString(ref);
    list.AddInteg(integ);
}

TEST(ChangeIntegTreeTest, NestingOrderAndListsThatLie)
{
    struct TCase
    {
        const char* what;
        std::function<void(CChangeIntegrations&)> fill;
        const char* shape;
    };
    const TCase cases[] = {
        {"a chain with an issue on top",
         [](CChangeIntegrations& l)
         {
             Change(l, 10, 0, "A");
             Change(l, 11, 10, "B");
             Issue(l, 20, 0, "I1");
         },
         "A@1/-1 B@2/0 #I1@1/-1 "},
        {"two at one level keep their order",
         [](CChangeIntegrations& l)
         {
             Change(l, 10, 0, "A");
             Change(l, 11, 0, "B");
         },
         "A@1/-1 B@1/-1 "},
        {"its own parent", [](CChangeIntegrations& l) { Change(l, 10, 10, "A"); }, ""},
        {"the changeset's own ID below it", [](CChangeIntegrations& l) { Change(l, 0, 0, "Z"); },
         ""},
        {"a cycle below the root",
         [](CChangeIntegrations& l)
         {
             Change(l, 10, 0, "A");
             Change(l, 11, 10, "B");
             Change(l, 10, 11, "A again");
         },
         "A@1/-1 B@2/0 "},
        {"one entry listed twice",
         [](CChangeIntegrations& l)
         {
             Change(l, 10, 0, "A");
             Change(l, 10, 0, "A");
             Issue(l, 20, 10, "I");
             Issue(l, 20, 10, "I");
         },
         "A@1/-1 #I@2/0 "},
    };
    for (const TCase& c : cases)
    {
        CChangeIntegrations list;
        c.fill(list);
        EXPECT_EQ(Shape(list), c.shape) << c.what;
    }
}

TEST(ChangeIntegTreeTest, ADeepChainStopsAtTheBound)
{
    CChangeIntegrations list;
    for (unsigned int i = 1; i <= 500; ++i)
        Change(list, i, i - 1, "C");
    const std::vector<TChangeIntegTreeEntry> tree = WalkChangeIntegTree(list);
    ASSERT_EQ(tree.size(), static_cast<size_t>(kChangeIntegTreeMaxDepth));
    EXPECT_EQ(tree.back().m_nDepth, kChangeIntegTreeMaxDepth);
}

} // namespace
