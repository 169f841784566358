#pragma once

// The pages that other window families add to the stream property sheet: the issue
// requirements of a stream (registered by the issue-permission windows), its custom actions
// (registered by the custom-action windows) and a stream folder's merge rules (registered by
// the merge-rule windows). The sheet adds a page only when its maker is registered and the
// repository's access word allows it. At OK the merge rules go with the stream's properties
// (one request: description, lock holder, merge-rule word); then each step of the other added
// pages runs, in the sheet's order, after the properties and the permissions, while every
// step before succeeded.

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TStream;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CPropertySheetBase;
class CPropertySheetPageBase;

// What OK asks of an added page.
class IStreamSheetStep
{
public:
    virtual ~IStreamSheetStep() = default;
    // The user changed something the step would send.
    virtual bool IsDirty() const = 0;
    // Sends it; false, after telling the user why, keeps the sheet open and skips later steps.
    virtual bool Apply() = 0;
};

// A made page: the page (handed to the sheet, which owns it from then on) and its step (the
// page itself, usually; lives as long as the page).
struct TStreamSheetPage
{
    CPropertySheetPageBase* page = nullptr;
    IStreamSheetStep* step = nullptr;
};

// What OK asks of the merge-rules page: the word as the user left it (the stored word while
// nothing was changed), which the sheet compares with the record's.
class IStreamMergeRules
{
public:
    virtual ~IStreamMergeRules() = default;
    virtual unsigned int GetMergePathProps() const = 0;
};

// A made merge-rules page: the page (owned by the sheet from then on) and its word (the page
// itself, usually).
struct TStreamMergeRulesPage
{
    CPropertySheetPageBase* page = nullptr;
    IStreamMergeRules* rules = nullptr;
};

class CStreamSheetPages
{
public:
    // "Issue Requirements" (access bit 0x2), for the stream or stream folder.
    using TIssuePageMaker = std::function<TStreamSheetPage(
        CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)>;
    // "Custom Actions" of a stream (access bit 0x20000); read only without bit 0x10000.
    using TCustomActionsPageMaker = std::function<TStreamSheetPage(
        CPropertySheetBase* sheet, VRM::IConnectionProxyBase* connection, unsigned int reposID,
        unsigned int streamID, bool readOnly)>;

    // "Merge Rules" of a stream folder (access bit 0x80000).
    using TMergeRulesPageMaker = std::function<TStreamMergeRulesPage(
        CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)>;

    // Filled in the program's services (VWXServices.h); an empty function: none.
    TIssuePageMaker m_fIssuePage;
    TCustomActionsPageMaker m_fCustomActionsPage;
    TMergeRulesPageMaker m_fMergeRulesPage;
};

} // namespace TARNIX::VWX
