#pragma once

#include "vcm/VCMString.h"

class wxLocale;

namespace TARNIX::VCM
{

class CFilePath;

// Where the program finds its read-only resources and where it puts scratch files.
//
// Resource folder: "share/tarnix" beside the program's "bin" folder (the build tree has the
// same layout one level below the build folder). It counts as a resource folder only when it
// holds the classic English archive "tarnix-en-classic.prz", whatever theme is used later.
// It holds the resource archives "tarnix-en-<theme>.prz" (zip files of layouts, pages and
// images, mounted through the toolkit's virtual file system, with the message table
// "client-msgs.xml" in their top folder), the message catalog "tarnix-en.mo" and the report
// support files. Every resource name uses the language "en".
//
// Temporary names: files "tnx-<hex>.<ext>" and folders "<name>" or "<name>-<hex>", the number
// starting from the time and counting up past names in use. Folders that hold them may be
// shared with other users, so a temporary file is only ever created new, through
// CreateExclusiveFile (vcm/VCMFileUtils.h), never opened through an existing name or a link,
// and a temporary folder is only accepted as a real folder of this user.

// GUI themes; any other value is treated as classic.
enum TGUITheme
{
    GUI_THEME_CLASSIC = 0,
    GUI_THEME_LIGHT = 1,
    GUI_THEME_DARK = 2,
};

// The resource folder, or the empty text when there is none. The argument is not used.
CString GetResourcesDir(void* unused = nullptr);
// "classic", "light" or "dark".
const wchar_t* GetGUIThemeString(TGUITheme theme);
// The theme's resource archive: its path, or with asArchiveUrl the toolkit's URL of the
// archive's top folder ("file:<path>#zip:"), to which member names are appended. The language
// is accepted for the interface's sake; the archive is always the English one.
CString GetResourcePath(TGUITheme theme, void* unused, const CString& language, bool asArchiveUrl);
// Always "en".
CString GetLanguage(const CString& language);
// Adds the catalog "tarnix-en.mo" from the resource folder to the locale; the toolkit's
// verdict, false without a locale.
bool AddCatalog(wxLocale* locale);
// The per-user folders follow the desktop's base-folder rules: a variable that is unset, empty
// or not an absolute path gives the default below the home folder. Neither is created here.
// The configuration folder: "$XDG_CONFIG_HOME/tarnix", else "<home>/.config/tarnix".
CString GetUserConfigDir();
// The data folder: "$XDG_DATA_HOME/tarnix", else "<home>/.local/share/tarnix". Always true.
bool GetAppDataDir(CString& folder);
// Where the data folder lived before the base folders were followed: "<home>/.tarnix".
CString GetOldAppDataDir();

// Name of one XRC layout inside the mounted resource archive: "<archive URL><name>.xrc".
class CResourcePath : public CString
{
public:
    explicit CResourcePath(const wchar_t* name);
    // Sets the archive's URL once at start-up, before any layout is loaded.
    static void SetZipPath(const wchar_t* url);

    static CString s_pszResourceZipPath; // URL root of the mounted archive; empty until set
};

// Full path of a temporary file. The file stays on disk when the object goes away: removing
// it is the owner's business.
class CTempFilePath : public CString
{
public:
    // A new empty file "tarnix..." in the system's temporary folder; the empty path when none
    // could be created.
    CTempFilePath();
    // A new empty file "tnx-<hex>.<ext>" (".tmp" for an empty extension) in folder. When no
    // file can be created there (the folder is missing or not writable) the object keeps the
    // chosen name and no file exists.
    CTempFilePath(const CString& folder, const CString& extension);

    // A name of that form, handed out only once a new empty file (mode 0600) holds it, so that
    // nothing planted at the name can be written through; the caller opens or replaces that
    // file. When no file can be created the first candidate is returned and none exists.
    static CString GenerateTempFileName(const CString& folder, const CString& extension);
    // The last path item; empty when there is none.
    CString GetFileName() const;
};

// Full path of a temporary folder that may not exist yet. The folder stays when the object
// goes away, until RemoveDir.
class CTempDir : public CString
{
public:
    CTempDir() {}
    // Names an unused folder below parent (nothing is created).
    CTempDir(const CString& parent, const CString& name);

    // Sets the path to "<parent>/<name>" when nothing has that name, else "<parent>/<name>-<hex>"
    // with the first number not in use. Nothing is created.
    void GenerateTempDir(const CString& parent, const CString& name);
    bool Exists() const;
    // Creates the folder (with its parents when asked). An existing folder is accepted only
    // when it is a real folder (not a link) of this user, so a name taken by someone else in a
    // shared folder is not silently used.
    bool EnsureExists(bool createParents, int mode);
    // Removes the folder with all its files and subfolders.
    bool RemoveDir() const;
    CFilePath GetFilePath() const;
};

} // namespace TARNIX::VCM
