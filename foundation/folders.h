// The library's folders and file names, and the file functions used around
// them.
//
// The host folder holds the host executable, the converter, the optimiser and
// the configuration file; the app folder names the same folder. Everything
// the library writes of its own goes into one work folder per process:
//
//   <work>/work<pid>.ulv          the work container
//   <work>/work<pid>-<n>.cache    cache files, n = 1, 2, 3 ... per process
//   <work>/shader_resource        extracted icon textures
//
// The work folder is chosen once per process: by the host's first
// UlvSetWork, or, when some accessor needs it first, the default
// "KES_TMP_FOLDER-YYYYMMDD-HHMMSS-<pid>" in the app folder. It is created with
// mode 0700; an existing path is used only when it is a real directory (not a
// symbolic link) owned by this user. When the chosen path exists but fails
// that test, the folder stays unset: the set-up answers false, the work path
// and every name inside it are empty strings (so creating such a file fails
// in its caller) and the next accessor tries again. A creation failure for
// any other reason (a missing parent, no permission) is silent: the folder
// counts as set and later file creation in it fails in its caller.
//
// Path values are computed once per process and returned as copies; folder
// names carry no trailing separator and names are joined with
// plat::JoinPath. Nothing here is locked: it serves the library's thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// Prefix of default work-folder names; UlvEraseUnusedTempFiles only removes
// folders that carry it.
inline constexpr const char* c_csTempFolderPrefix = "KES_TMP_FOLDER";

// The host executable's full path, and the folder holding it. Read once per
// process: a test override of the host path must come before the first call.
CString GetHostPath();
CString GetHostFolder();
ULV_API CString UlvGetModulePathName();  // same as GetHostPath
ULV_API CString UlvGetModulePath();      // same as GetHostFolder
// The folder of the converter, the optimiser and "config.txt": the host
// folder.
CString GetAppFolder();

// Sets the work folder to name (absolute: used unchanged; relative: in the
// app folder) and creates it. True when this call set the folder; once the
// folder is set (by an earlier call or by an accessor that set the default),
// true only for an empty name, and nothing changes.
ULV_API bool UlvSetWork(const CString& name);
// The one-shot set-up behind UlvSetWork; an empty name sets the default.
// Every work-folder accessor calls it with an empty name first.
bool SetWorkFolderImpl(const CString& name);
// The work folder's name as given, or the default name; empty while unset.
ULV_API CString UlvGetWork();
// The work folder's full path; empty while unset.
ULV_API CString UlvGetWorkUlvPath();
// A default work-folder name for the current local time and this process:
// "KES_TMP_FOLDER-YYYYMMDD-HHMMSS-<pid>". Computed per call.
ULV_API CString UlvGetTempFolderName();
// <work>/work<pid>.ulv
ULV_API CString UlvGetWorkUlvPathName();
// <work>/work<pid>-<n>.cache with a new n on every call (1 on the first).
ULV_API CString UlvGetWorkCacheUlvPathName();
// <app>/config.txt (never read by the library: passed to the programs it
// launches).
ULV_API CString UlvGetConfigPathName();
// <work>/shader_resource, created (mode 0700) on the first call when missing.
ULV_API CString UlvGetShaderResourcePath();
// The converter: <app>/UlvConverter_x64 when it exists, else
// <app>/UlvConverter.
CString GetConverterPathName();
// The optimiser: the first that exists of <work>/UlvOptimizer,
// <app>/UlvOptimizer_x64, <app>/UlvOptimizer, <app>/UlvOptimizerD_x64; else
// <app>/UlvOptimizerD.
ULV_API CString UlvGetOptimizerPathName();

// Returns the work-folder file name <work>/leaf, or an empty string while the
// work folder is unset, so that a caller's file creation fails instead of
// landing somewhere else.
CString GetWorkFilePathName(const CString& leaf);

// Splits at the last separator ('/' or '\\', whichever comes later): folder
// is the text before it, name the text after it. Without a separator, name
// is the whole path and folder is empty.
ULV_API void UlvSplitFilePath(const CString& path, CString& folder, CString& name);

// True when path is non-empty and names an existing file or folder, through
// links (a link to nothing does not exist).
ULV_API bool UlvIsFileExist(const CString& path);

// The last-write time of path (the host executable when path is empty) as a
// FILETIME: out[0] the low word, out[1] the high word. Zeros when the file
// cannot be opened for shared reading.
ULV_API void UlvGetAppFileLastWriteTime(uint32_t out[2], const CString& path);

// Renames from to to, never replacing an existing to. Retries up to 5 times,
// 100 ms apart. 0 on success, else -1.
ULV_API int UlvRenameFile(const CString& from, const CString& to);

// Deletes the folder tree. clearReadOnly clears the read-only mark of each
// file and of the folders first; without it a read-only file stays and its
// folder cannot be removed. A symbolic link, at the top or inside, is
// removed as a link and never descended. Result codes:
//   0  done
//   10 the name is empty or does not exist
//   20 the folder cannot be listed
//   30 the folder (or the top-level link) cannot be removed at the end
ULV_API int32_t UlvRecurseRemoveDirectory(const CString& folder, bool clearReadOnly);

// Removes from folder the work folders of processes of this library that no
// longer run: entries named with the default prefix whose text after the last
// '-' is a decimal process id that is not running (with alsoOwn, this
// process's own id counts as not running). Any other name is left alone, and
// nothing is removed when the list of running processes cannot be read.
// Afterwards the folder itself is removed if it has become empty. True when
// every dead folder was removed; false for an empty name, an unreadable
// process list or folder, or a dead folder that could not be removed.
ULV_API bool UlvEraseUnusedTempFiles(CString folder, bool alsoOwn);

}  // namespace ulv
