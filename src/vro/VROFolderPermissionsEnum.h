#pragma once

// Permission sets of stream folders, the server's plug-ins and the links between project
// tasks and the items of a plug-in.
//
// Folder permissions on the wire (both directions): u16 value, u32 stream ID, u32 ID, the
// user IDs and the access masks (each u32 count and values, one mask per user), folder path.
// Plug-in list messages: 0 empties the list; 1 one plug-in: u32 ID, strings assembly, class
// and instance, u16 requested state (1: to run), u16 status (1: running). The server sends
// the list unasked; one-way 0 releases it.
// Task link on the wire: u32 plug-in ID, u32 task ID, u32 plug-in item ID.

#include "vcm/VCMFilePath.h"
#include "vro/VROEnumBase.h"

namespace TARNIX::VRO
{

struct TFolderPermissions
{
    unsigned short Value = 0;
    unsigned int StreamID = 0;
    unsigned int ID = 0;
    VCM::CArray<unsigned int> UserIDs;
    VCM::CArray<unsigned int> AccessMasks; // one per user ID, same order
    VCM::CFilePath Folder;
};

class CFolderPermissionsEnum : public CEnumBase<TFolderPermissions>
{
    wxDECLARE_CLASS(CFolderPermissionsEnum);

public:
    CFolderPermissionsEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void Sort(VCM::CArray<TFolderPermissions>& cache) override;
    // By stream, then by the folders' path texts.
    static int ComparePermissions(const TFolderPermissions* a, const TFolderPermissions* b);
    // False (nothing sent) when the masks do not pair with the users.
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TFolderPermissions& rec) override;
    bool PopulateTypeFromMsg(TFolderPermissions& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TFolderPermissions& rec) override { return rec.ID; }
};

struct TPluginDetails
{
    unsigned int ID = 0;
    VCM::CString Assembly;
    VCM::CString Class;
    VCM::CString Instance;
    unsigned short RequestedState = 0; // 1: to run
    unsigned short Status = 0;         // 1: running

    // Two plug-in records never compare equal.
    bool operator==(const TPluginDetails&) const { return false; }
    bool operator!=(const TPluginDetails&) const { return true; }
};

class CPluginEnum : public VRM::CMsgTarget
{
    wxDECLARE_CLASS(CPluginEnum);

public:
    // Codes of the message sent.
    enum TTxCode : unsigned short
    {
        MSG_RELEASE = 0, // the server may drop its peer
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0, // the list was emptied
        RX_PLUGIN = 1,  // u32 id, string assembly, class, instance, u16 requested state, status
    };

    CPluginEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void OnRxMsg(VCM::CBuffer& msg) override;
    bool GetFirstPlugin(int& pos, TPluginDetails& plugin) const;
    // False, pos unchanged, at or past the end.
    bool GetNextPlugin(int& pos, TPluginDetails& plugin) const;
    void Release();

private:
    VCM::CArray<TPluginDetails> m_aPlugins;
};

struct TTaskPluginXRef
{
    unsigned int PluginID = 0;
    unsigned int TaskID = 0;
    unsigned int PluginItemID = 0;

    bool operator==(const TTaskPluginXRef& other) const
    {
        return PluginID == other.PluginID && TaskID == other.TaskID &&
               PluginItemID == other.PluginItemID;
    }
    bool operator!=(const TTaskPluginXRef& other) const { return !operator==(other); }
};

class CTaskPluginXRefEnum : public CEnumBase<TTaskPluginXRef>
{
    wxDECLARE_CLASS(CTaskPluginXRefEnum);

public:
    CTaskPluginXRefEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void SetTaskID(unsigned pluginID, unsigned taskID);
    void SetPluginID(unsigned pluginID, unsigned pluginItemID);

    void GetFilterSet(VDB::CFilterSet& filter) override;
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TTaskPluginXRef& rec) override;
    bool PopulateTypeFromMsg(TTaskPluginXRef& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TTaskPluginXRef& rec) override { return rec.TaskID; }

    // Deletes by the whole link; on 0 the list is fetched again at its next use, otherwise
    // it stays as it is.
    unsigned char Delete(const TTaskPluginXRef& link);

private:
    unsigned int m_nPluginID = 0;
    unsigned int m_nTaskID = 0;
    unsigned int m_nPluginItemID = 0;
};

} // namespace TARNIX::VRO
