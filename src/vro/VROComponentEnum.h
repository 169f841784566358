#pragma once

// Stream components (shared folders: a folder of one stream shown in a folder of another)
// seen from either end, and the server's list of them with the calls that create, change and
// delete links.
//
// Record on the wire (both directions): u32 ID, u32 stream ID, path, u32 linked stream ID,
// linked path, u32 options, u32 link flags. Link flags: bit 0 reversed (this end is the
// stored record's source); bits 1-2 the link type: 0 the same folder, 2 this end's folder
// contains the linked one, 4 the linked folder contains this end's.

#include "vcm/VCMFilePath.h"
#include "vro/VROEnumBase.h"

namespace TARNIX::VDB
{
class TStreamComponentRecord;
}

namespace TARNIX::VRO
{

class TComponent
{
public:
    enum TComponentOptions : unsigned int
    {
        LINK_SAME = 0,
        LINK_CONTAINS_LINKED = 2,
        LINK_CONTAINED_IN_LINKED = 4,
    };

    TComponent() = default;
    TComponent(const VDB::TStreamComponentRecord& record, const unsigned& flags);
    bool Populate(const VDB::TStreamComponentRecord& record, const unsigned& flags);

    // ID, stream and linked stream all set.
    bool IsOk() const { return ID != 0 && StreamID != 0 && LinkedStreamID != 0; }
    bool operator==(const TComponent& other) const;
    bool operator!=(const TComponent& other) const { return !operator==(other); }

    bool IsReversed() const { return (LinkFlags & 1) != 0; }
    void SetReversed(bool reversed);
    // Swaps the two ends and toggles the reversed bit.
    void Reverse();
    void SetLinkType(const TComponentOptions& type);
    TComponentOptions GetLinkType() const;
    static unsigned int GetOptionsFlag(bool reversed, const TComponentOptions& type);

    // Whether one path contains the other, and how.
    static bool ArePathsLinked(const VCM::CFilePath& first, VCM::CFilePath second,
                               TComponentOptions& type);
    // "/" between items; "/" for the empty path.
    static void GetDisplayPath(const VCM::CFilePath& path, VCM::CString& text);
    VCM::CString Path() const;
    VCM::CString LinkedPath() const;

    static int CompareStreamIDs(unsigned a, unsigned b);
    static int CompareFilePaths(const VCM::CFilePath& a, const VCM::CFilePath& b);
    static int CompareComponentsByStream(const TComponent* a, const TComponent* b);
    static int CompareComponentsByPath(const TComponent* a, const TComponent* b);

    unsigned int ID = 0;
    unsigned int StreamID = 0;
    VCM::CFilePath FolderPath;
    unsigned int LinkedStreamID = 0;
    VCM::CFilePath LinkedFolderPath;
    unsigned int Options = 0;
    unsigned int LinkFlags = 0;
};

class CComponentEnum : public CEnumBase<TComponent>
{
    wxDECLARE_CLASS(CComponentEnum);

public:
    enum : unsigned short
    {
        CALL_CREATE_COMPONENT = 5,
        CALL_DELETE_COMPONENT = 6,
        CALL_UPDATE_COMPONENT = 7,
        CALL_CAN_MODIFY = 8,
    };

    CComponentEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // The links of a stream (the default), of one folder, or below a parent link.
    void SetStream(const unsigned& streamID);
    void SetFolder(const VCM::CFilePath& folder, const unsigned& streamID);
    void SetParentComponent(const TComponent& parent);

    void GetFilterSet(VDB::CFilterSet& filter) override;
    void Sort(VCM::CArray<TComponent>& cache) override;
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TComponent& rec) override;
    bool PopulateTypeFromMsg(TComponent& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TComponent& rec) override { return rec.ID; }

    using CEnumBase<TComponent>::GetByID;
    // Lookups over the fetched list.
    bool GetByPath(const VCM::CFilePath& path, VCM::CArray<TComponent>& found);
    bool GetByID(const unsigned& id, VCM::CArray<TComponent>& found);
    bool GetByPathNoReverse(const VCM::CFilePath& path, TComponent& found);
    bool GetByIDNoReverse(const unsigned& id, TComponent& found);
    bool Get(const unsigned& streamID, const unsigned& id, const VCM::CFilePath& path,
             TComponent& found);

    // 1 without a call for a link of a folder into itself or into a folder of its own.
    unsigned char CreateComponent(const unsigned& streamID, const VCM::CFilePath& path,
                                  const unsigned& linkedStreamID, const VCM::CFilePath& linkedPath);
    unsigned char DeleteComponent(const TComponent& component, bool flag);
    unsigned char UpdateComponent(const TComponent& component);
    bool CanModify(const unsigned& streamID);

private:
    unsigned int m_nQueryKind = 0; // 0 stream, 1 folder, 2 parent component
    unsigned int m_nStreamID = 0;
    VCM::CFilePath m_oFolder;
    TComponent m_tParent;
};

} // namespace TARNIX::VRO
