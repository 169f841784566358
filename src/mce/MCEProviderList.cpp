/*
 * Walks one folder for shared libraries, checks them, loads those that pass and hands them out by
 * index. The first GetNext runs LoadProviders, which checks the folder chain, opens the folder,
 * sorts the matching names and takes each file through open, check, dlopen, entry-point lookup and
 * options call. A file that fails a step goes to Refuse and the loop moves on, so one bad plug-in
 * does not stop the others. Loaded libraries and their descriptors stay until the list is
 * destroyed.
 */
#include "mce/MCEProviderList.h"

#include "vcm/VCMTrace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::MCE
{

namespace
{

constexpr size_t kNameChars = 512;   // each text of the options function
constexpr size_t kSymbolBytes = 512; // each entry-point name, terminator included

VCM::CString FromLocal(const std::string& text)
{
    return VCM::CString(text.c_str(), wxConvLibc);
}

std::string ToLocal(const VCM::CString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

VCM::CString ErrorText(int error)
{
    return FromLocal(std::strerror(error));
}

// Closes a descriptor on every way out.
class CFd
{
public:
    explicit CFd(int fd) : m_nFd(fd) {}
    ~CFd()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_nFd; }
    // The caller closes it from now on.
    int Release()
    {
        // Setting the member to -1 keeps the destructor from closing the descriptor just given
        // away.
        const int fd = m_nFd;
        m_nFd = -1;
        return fd;
    }

private:
    int m_nFd;
};

// A function of a loaded library; null when it has none of that name.
template <class TFunction>
TFunction Symbol(void* library, const std::string& name)
{
    // memcpy carries the address over because C++ does not promise a cast from an object pointer
    // to a function pointer; the assertion makes sure that the sizes agree.
    void* address = ::dlsym(library, name.c_str());
    TFunction function = nullptr;
    static_assert(sizeof(function) == sizeof(address), "function and object pointers differ");
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

} // namespace

CProviderList::CProviderList() : m_nUser(::geteuid()) {}

// Libraries go first and their files after, so no descriptor number is freed while a library
// opened under it is still loaded.
CProviderList::~CProviderList()
{
    for (int i = 0; i < m_aProviders.GetCount(); ++i)
        if (m_aProviders[i].m_pLibrary)
            ::dlclose(m_aProviders[i].m_pLibrary);
    for (int i = 0; i < m_aLibraryFiles.GetCount(); ++i)
        ::close(m_aLibraryFiles[i]);
}

bool CProviderList::GetNext(__POSITION*& pos, TProviderInfo& info)
{
    if (!m_bLoaded)
    {
        // Set before loading, so a folder that failed or was empty is not searched again by the
        // next call.
        m_bLoaded = true;
        LoadProviders();
    }
    // pos is no real pointer: it carries the index of the next entry, so it holds 1 after the
    // first plug-in was returned.
    const uintptr_t index = reinterpret_cast<uintptr_t>(pos);
    if (index >= static_cast<uintptr_t>(m_aProviders.GetCount()))
        return false;
    info = m_aProviders[static_cast<int>(index)];
    pos = reinterpret_cast<__POSITION*>(index + 1);
    return true;
}

VCM::CString CProviderList::CheckFolder(const struct stat& st, bool last, uid_t user)
{
    if (!S_ISDIR(st.st_mode))
        return L"is not a folder";
    const bool writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Comes before the write test, which a folder like /tmp, owned by root with mode 1777, would
    // fail. The sticky bit keeps users from replacing entries of others, but not from adding
    // files, so the last folder gets no exception.
    if (!last && st.st_uid == 0 && (st.st_mode & S_ISVTX))
        return VCM::CString();
    if (st.st_uid != 0 && st.st_uid != user)
        return VCM::CString().Format(L"is owned by user %u", static_cast<unsigned>(st.st_uid));
    if (writableByOthers)
        return L"is writable by group or others";
    return VCM::CString();
}

VCM::CString CProviderList::CheckFile(const struct stat& st, uid_t user)
{
    if (!S_ISREG(st.st_mode))
        return L"is not a regular file";
    if (st.st_uid != 0 && st.st_uid != user)
        return VCM::CString().Format(L"is owned by user %u", static_cast<unsigned>(st.st_uid));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return L"is writable by group or others";
    return VCM::CString();
}

VCM::CString CProviderList::CheckFolderChain(const VCM::CString& folder, uid_t user,
                                             VCM::CString& real)
{
    char* resolved = ::realpath(ToLocal(folder).c_str(), nullptr);
    if (!resolved)
        return VCM::CString().Format(L"folder '%s' cannot be resolved (%s)", folder,
                                     ErrorText(errno));
    std::string path(resolved);
    std::free(resolved);
    real = FromLocal(path);
    // The real path holds no links, so each folder on it is the one a load would pass.
    bool last = true;
    // Goes up one folder per round and leaves only after "/" itself has passed:
    // /opt/tarnix/converters, /opt/tarnix, /opt, /. The sticky exception applies from the second
    // round on, when last is false.
    for (;;)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return VCM::CString().Format(L"folder '%s' cannot be examined (%s)", FromLocal(path),
                                         ErrorText(errno));
        const VCM::CString why = CheckFolder(st, last, user);
        if (!why.IsEmpty())
            return VCM::CString().Format(L"folder '%s' %s", FromLocal(path), why);
        if (path == "/")
            break;
        // A slash at position 0 means that the parent is the root; cutting there would leave an
        // empty path.
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
        last = false;
    }
    return VCM::CString();
}

void CProviderList::Refuse(const VCM::CString& file, const VCM::CString& reason)
{
    const VCM::CString text = VCM::CString().Format(L"%s: %s", file, reason);
    m_aRefusals.Add(text);
    VCM::CDebugTrace(VCM::CDebugTrace::TRACE_SHELL, __FILE__,
                     __LINE__)(L"Converter plug-in not loaded: %s\n", text);
}

void CProviderList::LoadProviders()
{
    m_aRefusals.RemoveAll();
    VCM::CString real;
    const VCM::CString why = CheckFolderChain(m_strFolder, m_nUser, real);
    if (!why.IsEmpty())
    {
        // A folder that does not exist simply holds no plug-ins.
        struct stat st;
        // lstat does not follow links, so a link that points nowhere counts as existing and its
        // failure is reported.
        if (::lstat(ToLocal(m_strFolder).c_str(), &st) == 0)
            Refuse(m_strFolder, why);
        return;
    }
    const std::string realPath = ToLocal(real);
    // From here on the work goes through this descriptor, so renaming the path cannot lead to
    // another folder. O_NOFOLLOW refuses a link put in place of the last part after the chain was
    // checked.
    CFd dir(::open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat dirStat;
    if (dir.Get() < 0 || ::fstat(dir.Get(), &dirStat) != 0)
    {
        Refuse(real, VCM::CString().Format(L"cannot be opened (%s)", ErrorText(errno)));
        return;
    }
    // The folder opened is the one checked.
    const VCM::CString dirWhy = CheckFolder(dirStat, true, m_nUser);
    if (!dirWhy.IsEmpty())
    {
        Refuse(real, dirWhy);
        return;
    }

    std::vector<std::string> names;
    {
        // closedir also closes the descriptor it was given, so the listing gets a duplicate and
        // dir stays open for openat below.
        const int listFd = ::dup(dir.Get());
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing)
        {
            if (listFd >= 0)
                ::close(listFd);
            Refuse(real, VCM::CString().Format(L"cannot be read (%s)", ErrorText(errno)));
            return;
        }
        while (const dirent* entry = ::readdir(listing))
            if (::fnmatch("tarnix-em-*.so", entry->d_name, FNM_PERIOD) == 0)
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    // The same plug-ins in the same order whatever order the folder lists them in.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names)
    {
        const VCM::CString file = FromLocal(realPath + "/" + name);
        // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO, which CheckFile
        // then rejects; O_NOFOLLOW makes a link fail with ELOOP.
        CFd fd(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (fd.Get() < 0)
        {
            const int error = errno;
            Refuse(file, error == ELOOP
                             ? VCM::CString(L"is a link")
                             : VCM::CString().Format(L"cannot be opened (%s)", ErrorText(error)));
            continue;
        }
        struct stat st;
        if (::fstat(fd.Get(), &st) != 0)
        {
            Refuse(file, VCM::CString().Format(L"cannot be examined (%s)", ErrorText(errno)));
            continue;
        }
        const VCM::CString fileWhy = CheckFile(st, m_nUser);
        if (!fileWhy.IsEmpty())
        {
            Refuse(file, fileWhy);
            continue;
        }

        // Entry points: the base name with "-" as "_", then the two suffixes.
        std::string base = name.substr(0, name.size() - 3);
        // For example, tarnix-em-abc.so must export tarnix_em_abc_createprovider and
        // tarnix_em_abc_getoptions.
        std::replace(base.begin(), base.end(), '-', '_');
        const std::string createName = base + "_createprovider";
        const std::string optionsName = base + "_getoptions";
        if (createName.size() >= kSymbolBytes || optionsName.size() >= kSymbolBytes)
        {
            Refuse(file, L"has a name too long for its entry points");
            continue;
        }

        const std::string viaFd = "/proc/self/fd/" + std::to_string(fd.Get());
        // Loading already runs the library's static initialisers, which is why the file checks
        // come first. RTLD_LAZY leaves functions unresolved until their first call, so a missing
        // one may not show here.
        void* library = ::dlopen(viaFd.c_str(), RTLD_LAZY);
        if (!library)
        {
            const char* error = ::dlerror();
            Refuse(file, VCM::CString().Format(L"does not load (%s)",
                                               FromLocal(error ? error : "unknown error")));
            continue;
        }
        const auto create = Symbol<TProviderCreate>(library, createName);
        const auto options = Symbol<TProviderGetOptions>(library, optionsName);
        // Both are required. The library is closed before fd goes out of scope at continue, the
        // same order as in the destructor.
        if (!create || !options)
        {
            ::dlclose(library);
            Refuse(file, VCM::CString().Format(L"lacks the entry point %s",
                                               FromLocal(!create ? createName : optionsName)));
            continue;
        }

        // Zeroed first, so a plug-in that writes nothing yields empty names and options 0.
        wchar_t providerName[kNameChars] = {};
        wchar_t displayName[kNameChars] = {};
        unsigned int value = 0;
        options(providerName, displayName, &value);
        // The plug-in may fill a buffer to its end.
        providerName[kNameChars - 1] = L'\0';
        displayName[kNameChars - 1] = L'\0';

        TProviderInfo info;
        info.m_pLibrary = library;
        info.m_strName = providerName;
        info.m_strDisplayName = displayName;
        info.m_pfnCreate = create;
        info.m_nOptions = value;
        m_aProviders.Add(info);
        m_aLibraryFiles.Add(fd.Release());
    }
}

} // namespace TARNIX::MCE
