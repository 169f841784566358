#pragma once

// The server's file types, policy sets and scripts (older lists), administered from the GUI
// and the SDK.
//
// File types (integers big-endian). From the server: 0 empties the list (filling); 1 one type
// at the tail: string type, string description, string filters, string flags, property list;
// 2 complete. To the server: one-way 3 (bool: whether the server's types are wanted) asks for
// the list again; method calls 0 add (the five fields), 1 delete (string type), 2 update (the
// five fields). A new list is filling and asks for the list on its first read when nothing has
// arrived yet, so that an empty cache is never taken for the server's answer.
//
// Policy sets. From the server: 0 empties (filling); 1 one set: u32 id, u32 repository id, u32
// stream id, u32 user id, string path, string name, string description, policies as a property
// list; 2 complete. To the server: one-way 0 asks again; method calls 1 add (the set without
// id and policies, then from 2006.4 on a u32 second argument; the reply's u32 after the result
// is the new id), 2 update (the whole set), 3 delete (u32 id).
//
// Scripts. From the server: 0 filling, the list emptied; 1 one script: u16 kind, u8 flag; 2
// complete; 3 one piece of script text (string), appended to the text being read. To the
// server: one-way 3 starts an upload, one-way 4 carries one piece of at most 2048 characters;
// method calls 1 (u16 kind) reads a script's text, which arrives as pieces before the reply,
// 2 (u16 kind, string whole text) stores it. A text longer than a string can carry (65535
// bytes of UTF-8) is refused before anything is sent.

#include "vcm/VCMArray.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBPolicySet.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VRO
{

class CMIMEEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CMIMEEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        CALL_ADD = 0,    // call: the five fields
        CALL_DELETE = 1, // call: string type
        CALL_UPDATE = 2, // call: the five fields
        MSG_REFRESH = 3, // bool: whether the server's types are wanted
    };
    // Codes of the messages of the list; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_RECORD = 1,   // one file type at the tail
        RX_COMPLETE = 2, // the list is complete
    };

    CMIMEEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until complete (asking first when nothing has arrived), then the head. False when
    // the wait fails or the list is empty.
    bool GetFirst(VDB::TMIMERecord& rec);
    // The type of rec is emptied first; false at the end.
    bool GetNext(VDB::TMIMERecord& rec);
    bool GetByType(const VCM::CString& type, VDB::TMIMERecord& rec);
    // The same; the helper's filter lists are prepared again on its next use.
    bool GetFirst(VDB::TMimeRecordHelper& rec);
    bool GetNext(VDB::TMimeRecordHelper& rec);
    bool GetByType(const VCM::CString& type, VDB::TMimeRecordHelper& rec);

    // On 0 the cache follows: add appends, delete removes every type of that name, update
    // overwrites the first.
    unsigned char Add(const VDB::TMIMERecord& rec);
    unsigned char Delete(const VDB::TMIMERecord& rec);
    unsigned char Update(const VDB::TMIMERecord& rec);
    // Filling again; one-way 3.
    void Reset();
    void SetGetServerMIMEs(bool value, bool refresh);
    bool IsComplete() const { return m_bComplete; }
    // The file types received so far; never waits.
    int GetCount() const { return m_aTypes.GetCount(); }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    static void AddFields(VCM::CBuffer& msg, const VDB::TMIMERecord& rec);

    VCM::CArray<VDB::TMIMERecord> m_aTypes; // arrival order
    int m_nPos = 0;                         // next record GetNext copies
    bool m_bGetServerMIMEs = true;          // what one-way 3 asks for
    bool m_bComplete = false;               // message 2 since the last 0 or Reset
    bool m_bHeard = false;                  // a list message arrived, or the list was asked for
};

struct TPolicySet
{
    unsigned int m_nID = 0;
    unsigned int m_nReposID = 0; // 0 where the set is tied to no repository
    unsigned int m_nStreamID = 0;
    unsigned int m_nUserID = 0;
    VCM::CString m_strPath;
    VCM::CString m_strName;
    VCM::CString m_strDescription;
    VDB::CPolicySet m_oPolicies;

    // Adds every policy of the policy type table the set does not hold, with its default.
    void IncludeAllPolicies();
};

class CPolicySetEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CPolicySetEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        MSG_REFRESH = 0, // send the list again
        CALL_ADD = 1,    // call: the set without id and policies (2006.4 on: u32 second)
        CALL_UPDATE = 2, // call: the whole set
        CALL_DELETE = 3, // call: u32 id
    };
    // Codes of the messages of the list; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_RECORD = 1,   // one policy set
        RX_COMPLETE = 2, // the list is complete
    };

    CPolicySetEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until complete; false when the wait fails.
    bool GetDataFromServer();
    bool GetFirst(TPolicySet& rec);
    // The output's id is 0 first; false at the end.
    bool GetNext(TPolicySet& rec);
    // Moves the walk just behind the set found.
    bool GetByID(unsigned int id, TPolicySet& rec);
    // On 0 set carries its new id and is cached; the policies are not sent.
    unsigned char Add(TPolicySet& set, unsigned int second);
    unsigned char Update(const TPolicySet& set);
    unsigned char Delete(unsigned int id);
    // Filling again; one-way 0.
    void Reset();
    bool IsComplete() const { return m_bComplete; }
    // The sets received so far; never waits.
    int GetCount() const { return m_aSets.GetCount(); }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    int IndexOf(unsigned int id) const;

    VCM::CArray<TPolicySet> m_aSets; // arrival order
    int m_nPos = 0;                  // next record GetNext copies
    bool m_bComplete = false;        // message 2 since the last 0 or Reset
};

class CScriptEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CScriptEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        CALL_GET = 1,         // call: u16 kind; the text arrives as RX_TEXT before the reply
        CALL_SET = 2,         // call: u16 kind, string whole text
        MSG_UPLOAD_START = 3, // an upload starts
        MSG_UPLOAD_PIECE = 4, // string: one piece of at most 2048 characters
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_RECORD = 1,   // one script: u16 kind, u8 flag
        RX_COMPLETE = 2, // the list is complete
        RX_TEXT = 3,     // string: a piece of the text being read
    };
    // The kinds of script.
    enum TScriptKind : unsigned short
    {
        SCRIPT_TRIGGERS = 0,
        SCRIPT_SERVER = 1,
    };

    CScriptEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until the list is complete; false when the wait fails.
    bool GetDataFromServer();
    // Position 1, even for an empty list; positions are 1-based script numbers.
    POSITION GetStartPosition() const;
    // Kind, flag and the kind's name ("Triggers", "Server", "Unknown"); pos moves on, null after
    // the last. Never waits.
    void GetNext(POSITION& pos, unsigned short& kind, VCM::CString& name, bool& flag);
    // The text of a script; empty when the call fails.
    VCM::CString GetScriptText(unsigned short kind);
    // The same, telling a failed call (false, text empty) from an empty script.
    bool GetScriptText(unsigned short kind, VCM::CString& text);
    // True when stored. On a refusal error gets the server's text when the reply has one; a
    // text too long to send is refused before anything is sent.
    bool SetScriptText(unsigned short kind, const VCM::CString& text, VCM::CString& error);
    bool IsComplete() const { return m_bComplete; }
    static const wchar_t* GetKindName(unsigned short kind);

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<unsigned short> m_aKinds; // one per script, in arrival order
    VCM::CArray<bool> m_aFlags;           // parallel to m_aKinds
    VCM::CString m_strText;               // pieces of the text being read
    bool m_bComplete = false;             // message 2 since the last 0
};

} // namespace TARNIX::VRO
