#pragma once

// What the merge of issues needs of the issue views' family, which registers it at start-up:
// the tree of issue views and folders that a wizard page embeds, and the issue ID of an issue
// row. Without them the wizards offer only what needs neither.

#include "vwx/nodes/VWXNodePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The issue views and their folders as a tree.
class IIssueViewTree
{
public:
    virtual ~IIssueViewTree();

    virtual wxWindow* GetTreeWindow() = 0;
    // The selected view; 0 for none.
    virtual unsigned int GetIssueViewID() = 0;
    // True when nothing or a folder is selected.
    virtual bool IsFolder() = 0;
};

struct CIssuePickers
{
    // The issue view tree on `parent`, the view of viewID selected (0: none).
    using TViewTreeMaker = std::function<IIssueViewTree*(
        wxWindow* parent, CReposNodeFactory* factory, unsigned int viewID)>;
    // The issue ID of an issue row; false for a node that is none.
    using TIssueIDReader = std::function<bool(CNodePtr node, unsigned int& issueID)>;

    // The makers the issues' family lends (CIssuePickerMakers).
    static bool HasViewTreeMaker();
    // Null without a maker.
    static IIssueViewTree* MakeViewTree(wxWindow* parent, CReposNodeFactory* factory,
                                        unsigned int viewID = 0);
    // False without a reader.
    static bool ReadIssueID(CNodePtr node, unsigned int& issueID);
    // Both are registered.
    static bool HasIssueRows();
};

// The makers of CIssuePickers that the issues' family fills in the program's services
// (VWXServices.h); the pickers read the application's.
struct CIssuePickerMakers
{
    CIssuePickers::TViewTreeMaker m_fViewTree;
    CIssuePickers::TIssueIDReader m_fIssueIDReader;
};

} // namespace TARNIX::VWX
