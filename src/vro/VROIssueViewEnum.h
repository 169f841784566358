#pragma once

// The issue views and view folders of a repository, as one generic record list (record layout:
// VROIssueRecords.h), walked by folder and looked up by path.
//
// Calls besides the generic list's:
// | code | operation              | request                       | reply                    |
// |------|------------------------|-------------------------------|--------------------------|
// | 5    | GetRootUserPermissions | empty                         | u32 bits, no result byte |
// | 6    | GetPermissions         | view u32                      | result; on 0 inherit flag|
// |      |                        |                               | u16 n, n x (ID, bits u32)|
// | 7    | SetPermissions         | view u32, u16 n, n x (ID u32, | result; on 0 u32 the     |
// |      |                        | bits u32)                     | user's new bits          |
//
// Rules:
// 1. A view whose conditions do not fit the u8 count (more than 255), or whose TypeIDs and
//    Filters differ in length, is not sent: the write answers 1 and the user is told.
// 2. SetPermissions with more than 65535 entries, or ids and bits of unequal length, answers
//    1 unsent, likewise.
// 3. GetRootUserPermissions answers 0 (no rights) when the call failed or the reply is short.
// 4. A reply cut short after result 0 answers kResultClientFailure and changes nothing.

#include "vro/VROEnumBase.h"
#include "vro/VROIssueRecords.h"

namespace TARNIX::VRO
{

enum TIssueViewCall : unsigned short
{
    ISSUE_VIEW_CALL_ROOT_PERMISSIONS = 5,
    ISSUE_VIEW_CALL_GET_PERMISSIONS = 6,
    ISSUE_VIEW_CALL_SET_PERMISSIONS = 7,
};

class CIssueViewEnum : public CEnumBase<TIssueView>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueViewEnum);

public:
    CIssueViewEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    using CEnumBase<TIssueView>::GetFirst;
    using CEnumBase<TIssueView>::GetNext;
    // The records under one folder, in name order.
    bool GetFirst(TIssueView& view, unsigned int parentID, unsigned int& pos);
    bool GetNext(TIssueView& view, unsigned int parentID, unsigned int& pos);

    unsigned int GetRootUserPermissions();
    unsigned char GetPermissions(unsigned int viewID, VCM::CArray<unsigned int>& ids,
                                 VCM::CArray<unsigned int>& bits, bool& inherit);
    unsigned char SetPermissions(unsigned int viewID, const VCM::CArray<unsigned int>& ids,
                                 const VCM::CArray<unsigned int>& bits, unsigned int& permissions);
    // Names separated by "/" or "\", matched ignoring case, folder by folder; 0 when any name
    // matches nothing or the path is empty.
    unsigned int GetIssueViewID(const VCM::CString& path);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TIssueView& rec) override;
    bool PopulateTypeFromMsg(TIssueView& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TIssueView& rec) override { return rec.ID; }
    void Sort(VCM::CArray<TIssueView>& records) override;
    void OnNotifyAdd(const TIssueView& rec, unsigned char result) override;
    void OnNotifyUpdate(const TIssueView& rec, unsigned char result) override;
    void OnNotifyDelete(unsigned int id, unsigned char result) override;

private:
    // Tells the user why a request was not sent.
    void Refuse(unsigned int id, const VCM::CString& name);
};

} // namespace TARNIX::VRO
