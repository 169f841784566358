#pragma once

// The issue types of a server (object type 15), a connection-wide issue list
// (VROIssueListBase.h; record layout VROIssueRecords.h).
//
// Calls (the reply starts with the result byte; the cache changes on 0 only, and any other
// result is reported with the number given):
// | code | operation        | request                                     | after 0  | report     |
// |------|------------------|---------------------------------------------|----------|------------|
// | 1    | DeleteIssueType  | type u32                                    | nothing  | 0x8000024E |
// | 2    | AddIssueType     | name, format (strings), 0 u32, 0 u32        | new ID   | 0x8000024F |
// | 3    | ModifyIssueType  | the type, its lists as arrays of u32        | nothing  | 0x80000251 |
// | 4    | AddFromTemplate  | name, format, template name (strings),      | nothing  | 0x80000250 |
// |      |                  | u16 n, n x (template group u32, group u32), |          |            |
// |      |                  | u16 m, m x (field u32, value string)        |          |            |
// | 5    | AddFromCopy      | name, format (strings), source type u32     | new ID   | 0x8000024D |
// | 6    | GetXRC           | type, 0, 0 (u32 each)                       | XRC text |            |
// | 7    | SetXRC           | type u32, XRC text string                   | nothing  |            |
//
// AddFromTemplate rules:
// 1. MappedGroupIDs must be as long as GroupIDs, NewFieldValues as long as FieldIDs, and
//    neither count above 65535 (u16 on the wire): otherwise 1, unsent, and the user is told.
// 2. A target group of 0xFFFFFFFC is created first (name and description of the template's
//    group) in the group list of the online connection, or through the group creator set on
//    the list; its new ID is sent. A group that cannot be created (no online connection or
//    group list, a failed add, an add whose reply names no group) ends the operation with 1,
//    unsent, and an error shown; groups created before it stay.
// 3. On 0 the cache is emptied and incomplete: the next lookup waits for the new list.

#include "vro/VROIssueListBase.h"

#include <functional>
#include <optional>

namespace TARNIX::VRO
{

// Target of a template group that is to be created.
constexpr unsigned int kTemplateNewGroup = 0xFFFFFFFC;

class CIssueTypeEnum : public CIssueListBase<TIssueType>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueTypeEnum);

public:
    // Codes of the calls (the table above).
    enum TTxCode : unsigned short
    {
        CALL_DELETE = 1,
        CALL_ADD = 2,
        CALL_MODIFY = 3,
        CALL_TEMPLATE = 4,
        CALL_COPY = 5,
        CALL_GET_XRC = 6,
        CALL_SET_XRC = 7,
    };

    // Adds a group with name and description; the result byte of the group list's add, and
    // the new group's ID on 0; nothing when there is no online connection to add it on.
    using TGroupCreator = std::function<std::optional<unsigned char>(
        const VCM::CString& name, const VCM::CString& description, unsigned int& id)>;

    CIssueTypeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(TIssueType& type, TARNIX::__POSITION*& pos);
    bool GetNext(TIssueType& type, TARNIX::__POSITION*& pos);
    bool GetByName(const VCM::CString& name, TIssueType& type);
    bool GetByID(unsigned int id, TIssueType& type);

    unsigned char AddIssueType(const VCM::CString& name, const VCM::CString& referenceFormat);
    // Needs a server of 2005.4 or later: 1, unsent, before.
    unsigned char AddFromCopy(const VCM::CString& name, const VCM::CString& referenceFormat,
                              unsigned int sourceType);
    unsigned char AddFromTemplate(const VCM::CString& name, const VCM::CString& referenceFormat,
                                  const TIssueTemplate& issueTemplate);
    unsigned char ModifyIssueType(const TIssueType& type);
    unsigned char DeleteIssueType(unsigned int id);
    unsigned char GetXRC(unsigned int type, unsigned int second, unsigned int third,
                         VCM::CString& xrc);
    bool SetXRC(unsigned int type, const VCM::CString& xrc);

    // How AddFromTemplate creates groups instead of the connection's group list.
    void SetGroupCreator(TGroupCreator creator) { m_fnCreateGroup = std::move(creator); }

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueType& rec) override
    {
        ReadIssueType(msg, rec, TIssueWireGates::FromProxy(GetConnection()));
    }

private:
    void ReportFailure(unsigned int id, const VCM::CString& argument);
    // The reply of an add call of a type named name: cached on 0, else reported with failure.
    unsigned char AddNamed(VCM::CBuffer& reply, const VCM::CString& name, unsigned int failure);
    std::optional<unsigned char> CreateGroup(const VCM::CString& name,
                                             const VCM::CString& description, unsigned int& id);

    TGroupCreator m_fnCreateGroup; // empty: the connection's group list
};

} // namespace TARNIX::VRO
