#pragma once

// What a consistency check found, for the check-box lists of the wizard's result pages: one
// results node (kept by its page, in no factory and no tree) whose children are one node per
// file and per folder, each checked until the user unchecks it. The new-files list has a
// second column with the file type each new file will be added with.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxworkspace/VWXWorkspaceNodeTypes.h"

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

// Kinds of items a result list shows, choosing the rows' images.
enum TResultItemType : unsigned int
{
    RESULT_ITEM_NEW = 0,     // on disk only
    RESULT_ITEM_KNOWN = 1,   // known to the workspace
    RESULT_ITEM_MISSING = 3, // in the workspace, not on disk
};

class CConsistencyResultFileNode : public CNode
{
public:
    CConsistencyResultFileNode(const VCM::CFilePath& path, EImageId image,
                               const VCM::CString& fileType);
    const VCM::CFilePath& GetFilePath() const { return m_oPath; }
    const VCM::CString& GetFileType() const { return m_strFileType; }
    void SetFileType(const VCM::CString& type) { m_strFileType = type; }
    VCM::CString GetListColTxt(int column) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    VCM::CFilePath m_oPath;
    VCM::CString m_strFileType;
};

class CConsistencyResultFolderNode : public CNode
{
public:
    CConsistencyResultFolderNode(const VCM::CFilePath& path, EImageId image);
    const VCM::CFilePath& GetFilePath() const { return m_oPath; }
    VCM::CString GetListColTxt(int column) override;

private:
    VCM::CFilePath m_oPath;
};

class CConsistencyResultsNode : public CNode
{
public:
    CConsistencyResultsNode(VCM::TObjectRef<VRW::CWorkspace> workspace, bool fileTypes);
    ~CConsistencyResultsNode() override;

    // Replaces the children; types (one per file, typed off the GUI thread by the check) are
    // taken when the list shows file types; the caller refreshes the node.
    void SetResults(const VCM::CArray<VCM::CFilePath>& files,
                    const VCM::CArray<VCM::CFilePath>& folders, unsigned int type,
                    const VCM::CArray<VCM::CString>* types = nullptr);
    // The checked rows, in the order of the result lists.
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files) const;
    void GetSelectedFileTypes(VCM::CArray<VCM::CString>& types) const;
    void GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders) const;
    bool HasFileTypes() const { return m_bFileTypes; }
    int GetFileCount() const { return m_aFiles.GetCount(); }

    int GetListColCount() const override { return m_bFileTypes ? 2 : 1; }
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    // Rows by the column's text, ascending (without regard to case).
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;

    // The images of a kind of item: file, folder.
    static EImageId FileImage(unsigned int type);
    static EImageId FolderImage(unsigned int type);

private:
    // Properties of the selected files: the file property sheet of files not yet added, on
    // the first file's name (", ..." for several) and their type when they share one; OK
    // gives each the type chosen.
    void EditFileTypes(const VCM::CArray<CNodePtr>& nodes);

    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VCM::CArray<CConsistencyResultFileNode*> m_aFiles;     // children, in result order
    VCM::CArray<CConsistencyResultFolderNode*> m_aFolders; // children, in result order
    bool m_bFileTypes;
};

// One file found moved or renamed: where it is now (column 0) and where the workspace expects
// it (column 1).
class CConsistencyResultRenamedFileNode : public CNode
{
public:
    CConsistencyResultRenamedFileNode(const VCM::CFilePath& newPath, const VCM::CFilePath& oldPath);
    const VCM::CFilePath& GetNewFilePath() const { return m_oNewPath; }
    const VCM::CFilePath& GetOrigFilePath() const { return m_oOldPath; }
    VCM::CString GetListColTxt(int column) override;

private:
    VCM::CFilePath m_oNewPath; // where the file is now
    VCM::CFilePath m_oOldPath; // where the workspace expects it
};

// The pairs of the renamed page, sorted by the new path.
class CConsistencyRenamedResultsNode : public CNode
{
public:
    CConsistencyRenamedResultsNode();

    // Replaces the pairs: new path i with old path i. Arrays of unequal length pair up to the
    // shorter one (the rest is logged and left out); the caller refreshes the node.
    void SetResults(const VCM::CArray<VCM::CFilePath>& newPaths,
                    const VCM::CArray<VCM::CFilePath>& oldPaths);
    // The ticked pairs in the order given, as two parallel arrays.
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& newPaths,
                          VCM::CArray<VCM::CFilePath>& oldPaths) const;
    int GetPairCount() const { return m_aFiles.GetCount(); }

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;

private:
    VCM::CArray<CConsistencyResultRenamedFileNode*> m_aFiles; // children, in the order given
};

} // namespace TARNIX::VWX
