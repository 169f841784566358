#pragma once

// The list filters of changeset lists, of the all-changesets list and of project-item lists.
// Each widens the common text filter by one field of its own (selection 21): a changeset's
// full description, or a project item's name and description. The all-changesets list is
// filtered by the server: the text goes to the list node, which sends it as a value of its
// request, and the node is read again.
//
// The nodes reach these filters through the small interfaces below, which the changeset,
// project-item and all-changesets nodes implement.

#include "vwx/views/VWXFilterCommonObject.h"

namespace TARNIX::VWX
{

// What the changeset filter needs of a changeset node.
class IChangesetDescription
{
public:
    // The changeset's whole description.
    virtual VCM::CString GetFullDescription() = 0;

protected:
    ~IChangesetDescription() = default;
};

// What the task filter needs of a project item node.
class IProjectItemText
{
public:
    // The two free-text fields of the item's record.
    virtual VCM::CString GetItemName() = 0;
    virtual VCM::CString GetItemDescription() = 0;

protected:
    ~IProjectItemText() = default;
};

// What the all-changesets filter needs of its list node: the text the server filters by. The
// node sends it as a value of its list request; it never becomes part of a condition's text.
class IServerFilteredList
{
public:
    virtual void SetServerFilterString(const VCM::CString& text) = 0;

protected:
    ~IServerFilteredList() = default;
};

class CFilterChangesetObject : public CFilterCommonObject
{
public:
    using CFilterCommonObject::CFilterCommonObject;
    // Columns (any number), All, then "Full Description".
    wxMenu* GetMenu() override;
    // With Full Description: only changeset nodes, by their whole description.
    bool IncludeChild(CNodePtr child) override;
    // The node types whose nodes show a changeset.
    static bool IsChangesetType(TNodeType type);
};

class CFilterChangesetAllObject : public CFilterCommonObject
{
public:
    // Only an all-changesets list node (type 18) is taken; any other leaves the filter
    // without a node.
    CFilterChangesetAllObject(CPerspectivePtr psp, CNodePtr node);
    // The text goes to the node's server-side filter and the node is read again (deferred);
    // the filter's own text stays empty, so every listed child passes.
    void SetFilterString(const VCM::CString& text) override;
};

class CFilterTaskObject : public CFilterCommonObject
{
public:
    using CFilterCommonObject::CFilterCommonObject;
    // Columns (any number), All, then "All Fields".
    wxMenu* GetMenu() override;
    // With All Fields: only project items, by "<name> <description>".
    bool IncludeChild(CNodePtr child) override;
};

} // namespace TARNIX::VWX
