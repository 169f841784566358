#pragma once

// The pages of the project item sheet (VWXStreamTypePropSheet.h): Main (name, priority,
// owner), General (description, web address), Stream (how the item comes by its stream or
// folder), Folders (where a version puts new features and releases), Parents, Children,
// History and Attachments.

#include "vwxprojects/VWXStreamTypePropSheet.h"

#include "vcm/VCMArray.h"
#include "vro/VROReposView.h"

class wxListCtrl;
class wxListEvent;
class wxTextUrlEvent;

namespace TARNIX::VRO
{
class CReposView;
}

namespace TARNIX::VWX
{

class CListView;
class CStreamTypeOwnerCtrl;

class CStreamTypePropSheetMainPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetMainPg(CStreamTypePropSheet* sheet);

    void PopulateForData(const VRO::TStreamData& data) override;
    bool PopulateData(VRO::TStreamData& data) override;
    bool OnOk() override;
    CStreamTypeOwnerCtrl* GetOwnerCtrl() const { return m_pOwner; }

private:
    void OnSetDirty(wxCommandEvent& event);

    CStreamTypeOwnerCtrl* m_pOwner = nullptr;
};

class CStreamTypePropSheetGenPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetGenPg(CStreamTypePropSheet* sheet);

    void PopulateForData(const VRO::TStreamData& data) override;
    bool PopulateData(VRO::TStreamData& data) override;

private:
    void OnSetDirty(wxCommandEvent& event);
    void OnURL(wxTextUrlEvent& event);

    VCM::CString m_strDescription;
    VCM::CString m_strURL;
    bool m_bFilling = false; // text set by the program
};

class CStreamTypePropSheetStreamPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetStreamPg(CStreamTypePropSheet* sheet);

    void PopulateForData(const VRO::TStreamData& data) override;
    bool PopulateData(VRO::TStreamData& data) override;
    bool OnOk() override;

    unsigned int GetStreamParentID() const { return m_nStreamParentID; }
    unsigned int GetLinkedID() const { return m_nLinkedID; }

private:
    void OnSetDirty(wxCommandEvent& event);
    void OnFromStream(wxCommandEvent& event);
    void OnLinked(wxCommandEvent& event);
    void OnFolder(wxCommandEvent& event);
    // Unticks the box when it is ticked and did not raise the event.
    void SetRadioState(const char* name, int eventID);
    bool IsTicked(const char* name) const;
    bool IsShownAndTicked(const char* name) const;

    unsigned int m_nStreamParentID = 0;
    unsigned int m_nLinkedID = 0;
    bool m_bCreateNewStream = false;
};

class CStreamTypePropSheetFolderPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetFolderPg(CStreamTypePropSheet* sheet);

    void PopulateForData(const VRO::TStreamData& data) override;
    bool PopulateData(VRO::TStreamData& data) override;
    bool OnOk() override;

private:
    void OnSetDirty(wxCommandEvent& event);
    void OnFeatureFolder(wxCommandEvent& event);
    void OnReleaseFolder(wxCommandEvent& event);
    bool ChooseFolder(unsigned int& id, const char* text);

    unsigned int m_nFeatureFolderID = 0;
    unsigned int m_nReleaseFolderID = 0;
};

// The parents of the item, the top-most first.
class CStreamTypePropSheetProjPg : public CStreamTypePropSheetPgBase
{
public:
    CStreamTypePropSheetProjPg(CStreamTypePropSheet* sheet, bool alwaysLoad);

    void PopulateForData(const VRO::TStreamData& item) override;
    void CleanUp();
    // The immediate parent's node (the last row's); empty when there is none.
    CStreamTypeNodePtr GetParentNode() const;
    const VCM::CArray<VRO::TStreamData>& GetRows() const { return m_aRows; }
    wxListCtrl* GetList() const;
    // Shows the row's item in the sheet after offering to save; what a row activation does.
    void ActivateRow(long row);

protected:
    virtual void PopulateForSelected(unsigned int row);
    // The list of records the page shows (the item's parents, from its own upwards).
    virtual VRO::CStreamDataEnumPtr GetRecords(VRO::CReposView* view, const VRO::TStreamData& item);

    VCM::CArray<VRO::TStreamData> m_aRows;

private:
    void OnSelect(wxListEvent& event);
};

// The children of the item (every state; features without a stream and folders not listed).
class CStreamTypePropSheetChildPg : public CStreamTypePropSheetProjPg
{
public:
    explicit CStreamTypePropSheetChildPg(CStreamTypePropSheet* sheet);

protected:
    void PopulateForSelected(unsigned int row) override;
    VRO::CStreamDataEnumPtr GetRecords(VRO::CReposView* view,
                                       const VRO::TStreamData& item) override;
};

class CStreamTypePropSheetHistoryPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetHistoryPg(CStreamTypePropSheet* sheet);

    void PopulateForData(const VRO::TStreamData& item) override;
    CListView* GetListView() const { return m_pList; }

private:
    CListView* m_pList = nullptr;
};

// The item's attachments: the issue family's files node of the item, whose commands add, open,
// save, change and delete them. The changes wait in the node's pending list and count as
// unsaved changes of the sheet; the sheet sends them after it saved the item's record.
class CStreamTypePropSheetFilesPg : public CStreamTypePropSheetPgBase
{
public:
    explicit CStreamTypePropSheetFilesPg(CStreamTypePropSheet* sheet);
    ~CStreamTypePropSheetFilesPg() override;

    // Whether the sheet of an item on this connection has the page: a files node maker is
    // set and the server keeps attachments of project items (2011.2 and later, online).
    static bool IsAvailable(CReposNodeFactory* factory);

    void PopulateForData(const VRO::TStreamData& item) override;
    bool HasPendingChanges() const;
    // Sends the recorded changes for the item; true when nothing was left unsent.
    bool CommitPending();
    // Deletes the node and what it recorded (another item is shown, or the sheet closes).
    void DropFiles();
    CNodePtr GetFilesNode() const;
    CListView* GetListView() const { return m_pList; }

private:
    unsigned int m_nItemID = 0;
    unsigned int m_nNodeID = 0; // of the files node; 0 none
    CListView* m_pList = nullptr;
};

} // namespace TARNIX::VWX
