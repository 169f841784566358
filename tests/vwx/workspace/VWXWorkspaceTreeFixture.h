#pragma once

// A workspace of the test's own (on either engine, VRWRevisionFixture.h) shown through the
// workspace family's node factory, in a test main window that records node redraws: the
// application started as the program starts it, the family's makers installed, and a
// repository factory over a repository view whose access word the test chooses.

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXTestNodes.h"

#include "vro/VROFileEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <map>
#include <memory>
#include <string>

namespace TARNIX::TEST
{

class CWorkspaceTreeTest : public CRevisionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The repository factory over the workspace's view, given the access word; the old
    // factory goes first.
    void UseAccess(unsigned int access);
    // The workspace's root node and its factory.
    VWX::CMappingFolderNodePtr Root();
    // The workspace opened in a repository of a connected server, as the program opens one of
    // the repository's list: on the repository's view, its root node from the repository's
    // factory. LeaveRepos (TearDown too) puts it back on the fixture's own view before the
    // server's nodes go.
    VWX::CMappingFolderNodePtr OpenIn(VWX::CReposNodeFactory* repos);
    void LeaveRepos();
    VWX::CWorkspaceNodeFactory& Factory();

    // A file of the local stream listed in the folder (the root by default), with a revision
    // and the text on disk (none: not on disk).
    unsigned int AddFile(const std::string& name, const char* text = "text\n",
                         unsigned int folder = 0);
    // The same with the revisions given (1..n, n the head) in place of the one made up.
    unsigned int AddFileWithRevisions(const std::string& name, const char* text,
                                      const std::vector<TStoredRev>& revisions);
    // A versioned sub-folder of the folder, recorded in both listings; made on disk too.
    unsigned int AddFolder(const std::string& name, unsigned int parent = 0, bool onDisk = true);
    // Names and kinds of the node's children after a forced refresh: "name:kind".
    std::string Children(VWX::CNodePtr node);

    unsigned int AddFile(const std::string& name, const char* text, unsigned int folder,
                         const std::vector<TStoredRev>& revisions);
    // The folder's path below the root with a trailing "/" ("" for the root).
    std::string FolderText(unsigned int folder) const;

    std::map<unsigned int, std::string> m_aFolderText; // folders made by AddFolder
    CNodeFrame* m_pNodeFrame = nullptr;
    CTestClock m_oClock;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pAccessView; // the factory's view
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pOpenedIn;   // the view OpenIn put it on
    std::unique_ptr<VWX::CReposNodeFactory> m_pRepos;          // owns the workspace factory
};

} // namespace TARNIX::TEST
