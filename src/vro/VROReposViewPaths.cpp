// Recommended workspace folders and full paths of streams and project items, through the
// repository's online view. Stream and item names come from the server and may be any text a
// name check lets through ("." and ".." among them): a name that cannot be one folder name
// gives no recommendation at all.

#include "vcm/VCMFilePath.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"

namespace TARNIX::VRO
{

namespace
{

// Whether the name passes as one item below a folder.
bool IsFolderName(const VCM::CString& name)
{
    VCM::CFilePath root, item, placed;
    root.Parse(L"/r");
    item.Add(name);
    return placed.AssignUnderRoot(root, item);
}

// The recommended folder, or the empty path when a name is not a folder name.
VCM::CFilePath Recommend(const VCM::CString& repository, const VCM::CArray<VCM::CString>& names)
{
    if (!IsFolderName(repository))
        return VCM::CFilePath();
    for (int i = 0; i < names.GetCount(); ++i)
        if (!IsFolderName(names[i]))
            return VCM::CFilePath();
    return COptionsConfig().GetDefaultWorkspaceDir(repository, names);
}

VCM::TObjectInvokeRef<CReposView> OnlineView(CReposViewProxy* repos)
{
    return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<CReposView>();
}

} // namespace

VCM::CFilePath TStream::GetRecommendedPath(CReposViewProxy* repos) const
{
    VCM::TObjectInvokeRef<CReposView> view = OnlineView(repos);
    CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
    if (!streams)
        return VCM::CFilePath();
    VCM::CArray<VCM::CString> names;
    TStream rec;
    // A loop in the parents ends after as many steps as the list holds streams.
    unsigned int id = m_nID;
    for (unsigned int steps = 0; id != 0 && steps <= streams->GetCount(); ++steps)
    {
        if (!streams->GetByID(id, rec))
            break;
        names.Add(rec.m_strName);
        id = rec.m_nParentID;
    }
    return Recommend(repos->GetName(), names);
}

VCM::CFilePath TStreamData::GetFullPath(CReposViewProxy* repos) const
{
    VCM::CFilePath path;
    VCM::TObjectInvokeRef<CReposView> view = OnlineView(repos);
    if (view.IsOk())
    {
        CStreamDataEnumPtr parents = view->GetStreamDataEnumParents(ID);
        TStreamData rec;
        unsigned int pos = 0;
        if (parents.IsOk())
            for (bool more = parents->GetLast(rec, pos); more;
                 more = parents->GetPrevious(rec, pos))
                path.Add(rec.Name);
    }
    path.Add(Name);
    return path;
}

VCM::CFilePath TStreamData::GetFullPath(CReposViewProxy* repos, unsigned id)
{
    VCM::TObjectInvokeRef<CReposView> view = OnlineView(repos);
    if (!view.IsOk())
        return VCM::CFilePath();
    CStreamDataEnumPtr items = view->GetStreamDataEnumForID(id, false);
    TStreamData rec;
    unsigned int pos = 0;
    if (!items.IsOk() || !items->GetFirst(rec, pos))
        return VCM::CFilePath();
    return rec.GetFullPath(repos);
}

VCM::CFilePath TStreamData::GetRecommendedPath(CReposViewProxy* repos) const
{
    constexpr unsigned int kNamesFolder = 0x8000;
    VCM::CArray<VCM::CString> names;
    if (HasBehaviour(kNamesFolder))
        names.Add(Name);
    VCM::TObjectInvokeRef<CReposView> view = OnlineView(repos);
    if (view.IsOk())
    {
        CStreamDataEnumPtr parents = view->GetStreamDataEnumParents(ID);
        TStreamData rec;
        unsigned int pos = 0;
        if (parents.IsOk())
            for (bool more = parents->GetFirst(rec, pos); more; more = parents->GetNext(rec, pos))
            {
                if (Type == VDB::STREAM_TYPE_RELEASE && rec.Type == VDB::STREAM_TYPE_VERSION)
                {
                    VCM::CString releases;
                    releases.Format(L"%sReleases", rec.Name);
                    names.Add(releases);
                }
                else if (rec.HasBehaviour(kNamesFolder))
                    names.Add(rec.Name);
            }
    }
    return Recommend(repos ? repos->GetName() : VCM::CString(), names);
}

} // namespace TARNIX::VRO
