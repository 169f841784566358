#pragma once

// The server's users, groups and event log (generic lists, VROEnumBase.h) and the client
// connections the server knows (an older list).
//
// Records (integers big-endian):
//
// user, sent by add and update: u32 id, string name, string description, string e-mail, u8
//   password authentication, string password, string domain credentials, string certificate
//   name, u16 group count, that many u32 group ids, bool locked, and from 2006.4.2 on bool
//   Unix password authentication. Received: the same without the password; the password of a
//   received or cached user is always empty.
// group, both ways: u32 id, string name, string description, u16 member count, that many u32
//   user ids.
// event, both ways: u32 id, u8 type, string message id, string user, u32 number, u32
//   repository id, string client, time stamp, string description.
// client connection (message 1 of its list): string name, string address, string client, u32
//   disconnection time (seconds since 1970), i16 connection count.
//
// A count travels as 16 bits: a user with more than 65535 groups, or a group with more than
// 65535 members, is not sent (result 1) rather than sent cut short.
//
// Calls beyond the generic ones: user list 6 and 7 add and remove a membership (u32 group id,
// u32 user id), 8 changes a password (three strings); group list 5 and 6 add and remove a
// membership. A membership change that answers 0 resets the list it was made on and, when the
// connection is online and has it, the connection's other list of the two.
//
// Client-connection list: messages 0 (emptied, filling), 1 (one record), 2 (complete). Method
// call 0 asks the server to send the list again; it is sent only once the list has been read.
//
// The codes by name: CUserEnum::TTxCode, CGroupEnum::TTxCode and CConnectionEnum::TTxCode for the
// calls beyond the generic ones, CConnectionEnum::TRxCode for the messages of its list.

#include "vcm/VCMTimestamp.h"
#include "vro/VROEnumBase.h"

namespace TARNIX::VRO
{

struct TUser
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
    VCM::CString m_strDescription;
    VCM::CString m_strEmail;
    bool m_bPasswordAuth = false;
    bool m_bUnixPasswordAuth = false;
    VCM::CString m_strPassword; // only ever sent; empty in every record read or cached
    VCM::CString m_strDomainCredentials;
    VCM::CString m_strCertificateName;
    VCM::CArray<unsigned int> m_aGroupIDs; // the groups the user belongs to
    bool m_bLocked = false;

    // "Password", "Unix Password", "Windows Domain", "Certificate", as set, joined.
    VCM::CString GetAuthenticationTxt() const;
};

struct TGroup
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
    VCM::CString m_strDescription;
    VCM::CArray<unsigned int> m_aUserIDs; // the members

    bool UserBelongsTo(unsigned int userID) const { return m_aUserIDs.Find(userID); }
};

struct TEvent
{
    unsigned int m_nID = 0;
    int m_nType = 2; // 0 information, 1 warning, 2 error, 3 fatal error
    VCM::CString m_strMessageID;
    VCM::CString m_strUser;
    unsigned int m_nNumber = 0;  // carried with the event
    unsigned int m_nReposID = 0; // 0 when the event belongs to no repository
    VCM::CString m_strClient;
    VCM::CTimestamp m_tTime;
    VCM::CString m_strDescription;

    // The description up to its first line feed, at most 64 characters.
    VCM::CString GetTitle() const;
    const wchar_t* GetTypeDescription() const;
};

struct TConnection
{
    VCM::CString m_strName;
    VCM::CString m_strAddress;
    VCM::CString m_strClient;
    unsigned int m_nDisconnectTime = 0; // seconds since the start of 1970
    short m_nConnections = 0;
};

class CUserEnum : public CEnumBase<TUser>
{
    wxDECLARE_ABSTRACT_CLASS(CUserEnum);

public:
    // Calls beyond the generic ones.
    enum TTxCode : unsigned short
    {
        USER_CALL_ADD_MAP = 6,         // u32 group id, u32 user id
        USER_CALL_DELETE_MAP = 7,      // u32 group id, u32 user id
        USER_CALL_CHANGE_PASSWORD = 8, // three strings
    };

    CUserEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TUser& rec) override;
    bool PopulateTypeFromMsg(TUser& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TUser& rec) override { return rec.m_nID; }
    void OnNotifyDelete(unsigned int id, unsigned char result) override;

    unsigned char AddUserGroupMap(unsigned int groupID, unsigned int userID);
    unsigned char DeleteUserGroupMap(unsigned int groupID, unsigned int userID);
    unsigned char ChangePassword(const VCM::CString& text1, const VCM::CString& text2,
                                 const VCM::CString& text3);
    // The id of the first user with exactly that name.
    bool GetByName(unsigned int& id, const VCM::CString& name);

protected:
    void OnCacheRecord(TUser& rec) override { rec.m_strPassword = VCM::CString(); }
};

class CGroupEnum : public CEnumBase<TGroup>
{
    wxDECLARE_ABSTRACT_CLASS(CGroupEnum);

public:
    // Calls beyond the generic ones.
    enum TTxCode : unsigned short
    {
        GROUP_CALL_ADD_MAP = 5,    // u32 group id, u32 user id
        GROUP_CALL_DELETE_MAP = 6, // u32 group id, u32 user id
    };

    CGroupEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TGroup& rec) override;
    bool PopulateTypeFromMsg(TGroup& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TGroup& rec) override { return rec.m_nID; }
    void OnNotifyDelete(unsigned int id, unsigned char result) override;

    unsigned char AddUserGroupMap(unsigned int groupID, unsigned int userID);
    unsigned char DeleteUserGroupMap(unsigned int groupID, unsigned int userID);
    bool GetByName(const VCM::CString& name, TGroup& rec);
};

class CEventEnum : public CEnumBase<TEvent>
{
    wxDECLARE_ABSTRACT_CLASS(CEventEnum);

public:
    CEventEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TEvent& rec) override;
    bool PopulateTypeFromMsg(TEvent& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TEvent& rec) override { return rec.m_nID; }
    // The count limit of the client options, 0 when every event is to be fetched.
    void GetFilterSet(VDB::CFilterSet& filter) override;
    void OnNotifyDeleteAll(unsigned char result) override;
};

class CConnectionEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CConnectionEnum);

public:
    enum TTxCode : unsigned short
    {
        CALL_REFRESH = 0, // send the list again
    };
    // Messages of the list.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_RECORD = 1,   // one client connection
        RX_COMPLETE = 2, // the list is complete
    };

    CConnectionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Asks the server to send the list again; nothing before the list was read once.
    void RefreshConnections();
    // Waits until complete, then the head; what is cached is walked even when the wait failed.
    bool GetFirst(TConnection& rec);
    bool GetNext(TConnection& rec);
    // 0 when the wait fails.
    unsigned int GetCount();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<TConnection> m_aConnections; // arrival order
    int m_nPos = 0;                          // next record GetNext copies
    bool m_bComplete = false;                // message 2 since the last 0
    bool m_bRefreshBlocked = true;           // cleared by the first read
};

} // namespace TARNIX::VRO
