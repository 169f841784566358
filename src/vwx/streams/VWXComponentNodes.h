#pragma once

// The nodes of shared folders (a folder of one stream linked into a folder of another; the
// server keeps them as component records, VRO::TComponent):
//
// | class                        | kind | tree text                    | children               |
// |------------------------------|------|------------------------------|------------------------|
// | CComponentsNode              | 123  | "Shared Folders (%d)"        | the stream's links     |
// | CComponentNode               | 125  | its path                     | the links below it     |
// | CLinkedComponentNode         | 126  | stream text, then its path   | the links below it     |
// | CLinkedFoldersComponentNode  | 127  | "Linked Folders"             | one folder's links     |
// | CLinkedFolderComponentNode   | 128  | "Linked Folder"              | none                   |
// | CComponentsAdminNode         | 136  | "Shared Folders (%d)"        | every link of the repo |
//
// Kinds 123 to 128 belong to the stream node factory of their stream (CStreamTreeFactory), 136
// to the repository's. Every list is produced on the GUI thread under the connection's
// cancellable progress; its enumerator is released once, whatever happens. A counted tree
// text counts only children already produced (it never asks the server while painting).
//
// Stream paths are looked up only when the stream changes from one record to the next (the
// server keeps the records of one stream together); the repository-wide list keeps the paths
// it looked up until a forced refresh.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROComponentEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

#include <map>

namespace TARNIX::VWX
{

class CStreamTreeFactory;
class CReposNodeFactory;

class CComponentsNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_CREATE = 20256,
    };

    explicit CComponentsNode(CStreamTreeFactory* factory);

    CStreamTreeFactory* GetStreamFactory() const;
    unsigned int GetStreamID() const { return m_nStreamID; }
    // "Shared Folders", or "Shared Folders (%d)" with the children produced.
    static VCM::CString CountedText(const CNode& node);

    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // Runs the shared-folder wizard and creates what it built; reports failures itself.
    void AddComponent();

private:
    unsigned int m_nStreamID; // the stream of the factory, at construction
};

class CComponentNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_REMOVE = 20257,
        CMD_UPDATE = 20258,
    };

    CComponentNode(CStreamTreeFactory* factory, const VRO::TComponent& record,
                   const VCM::CString& streamText);

    // "%d/%d": component ID, reversed flag.
    static VCM::CString GetKey(const VRO::TComponent& record);
    CStreamTreeFactory* GetStreamFactory() const;
    const VRO::TComponent& GetComponent() const { return m_tRecord; }
    unsigned int GetComponentID() const { return m_tRecord.ID; }
    const VCM::CString& GetStreamText() const { return m_strStream; }
    // Takes the record and the text, marking the node dirty, unless both equal the node's
    // (paths compared item by item, case-sensitively).
    void UpdateComponent(const VRO::TComponent& record, const VCM::CString& streamText);
    // Whether a shared-folder node above this one (not this one) shows the link `id`.
    bool DoneLink(const unsigned int& id);

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // The commands, each run to its end; failures are reported here.
    void OnDelete();
    void OnUpdate();
    // Everything that lists the stream's shared folders, refreshed (deferred).
    void RefreshComponents();

protected:
    CComponentNode(TNodeType type, CStreamTreeFactory* factory, const VRO::TComponent& record,
                   const VCM::CString& streamText);

private:
    VRO::TComponent m_tRecord; // as last listed
    VCM::CString m_strStream;  // the stream path its lister gave
};

class CLinkedComponentNode : public CComponentNode
{
public:
    CLinkedComponentNode(CStreamTreeFactory* factory, const VRO::TComponent& record,
                         const VCM::CString& streamText);

    // "%d/%d/%d/%d": the parent's component ID and reversed flag, then the record's.
    static VCM::CString GetKey(const VRO::TComponent& record, const VRO::TComponent& parent);
    // The record of the first parent that is a shared-folder node; empty without one.
    VRO::TComponent GetParentComponent();

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeUpdateUI(unsigned int id) override;
};

class CLinkedFoldersComponentNode : public CNode
{
public:
    CLinkedFoldersComponentNode(CStreamTreeFactory* factory, const VCM::CFilePath& folderPath);

    CStreamTreeFactory* GetStreamFactory() const;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    VCM::CFilePath m_oFolder; // the folder of the factory's stream
};

class CLinkedFolderComponentNode : public CNode
{
public:
    CLinkedFolderComponentNode(CStreamTreeFactory* factory, const VCM::CString& pathText,
                               const VCM::CString& streamText);

    // "%d-%s": stream ID, path text.
    static VCM::CString GetKey(const VCM::CString& pathText, const unsigned int& streamID);
    VCM::CString GetListColTxt(int col) override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;

private:
    VCM::CString m_strPath;
    VCM::CString m_strStream;
};

class CComponentsAdminNode : public CNode
{
public:
    explicit CComponentsAdminNode(CReposNodeFactory* factory);

    CReposNodeFactory* GetReposFactory() const;
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    void Refresh(int depth, bool force, bool defer) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    std::map<unsigned int, VCM::CString> m_mPaths; // stream ID -> path looked up
};

} // namespace TARNIX::VWX
