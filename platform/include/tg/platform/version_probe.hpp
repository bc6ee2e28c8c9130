// Version information of the system's files, in place of the version
// resources of Windows files.
//
// Every deliverable carries its version in an ELF note written at build time
// (section ".note.tessarigon.version", owner "Tessarigon", type 1). Its
// descriptor is a list of NUL-terminated key=value strings:
//   Translation=LLLLCCCC   language and code-page words, 8 hex digits
//   FileVersion=...        the version text callers show
//   ProductVersion=..., FileDescription=...
// The probe reads the note from the file without loading it, so probing a
// library never runs its code.
//
// Files are named by their Windows names ("qorvi.dll" is libqorvi.so) and
// looked for in the folder of the library that asks first, then by the
// dynamic linker's normal search; never in the current working folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tg::platform {

// Results of the probe, with the meanings of the Windows version calls.
inline constexpr int kVersionOk = 0;
inline constexpr int kVersionNone = 1;           // no such file, not an ELF file of ours, or no note
inline constexpr int kVersionNoMemory = 2;       // memory ran out anywhere in the probe
inline constexpr int kVersionUnreadable = 3;     // the note is there but cannot be read
inline constexpr int kVersionNoTranslation = 4;  // no Translation entry, or not 8 hex digits
inline constexpr int kVersionNoFileVersion = 5;  // no FileVersion entry

// A version text is cut to this many characters (callers' areas hold 64 bytes).
inline constexpr size_t kMaxVersionText = 63;

// "X.dll" (any case of ".dll") becomes "libX.so"; other names stay as they are.
std::string VersionProbe_LinuxFileName(std::string_view windowsName);

// The path of fileName: in the folder of the object that contains anchor
// (may be null), then among the objects already loaded in the process, then
// in the absolute folders of LD_LIBRARY_PATH, then in the system library
// folders. Empty when it is nowhere. Only regular files count.
std::string VersionProbe_FindFile(const std::string& fileName, const void* anchor);

// Tests replace the whole search by a list of folders; an empty list
// restores the normal search.
void VersionProbe_SetSearchFolders(std::vector<std::string> folders);

// The key=value strings of the version note of the ELF file at path.
// kVersionOk, kVersionNone or kVersionUnreadable; std::bad_alloc when memory
// runs out (a file that cannot be opened for want of it is not missing).
int VersionProbe_ReadNote(const std::string& path, std::vector<std::string>& entries);

// The FileVersion text of the file at path (cut to kMaxVersionText), after
// checking its translation. Any of the result codes above.
int VersionProbe_FileVersionAt(const std::string& path, std::string& text);

// The same for a file named by its Windows name, found as above.
int VersionProbe_FileVersion(std::string_view windowsName, const void* anchor, std::string& text);

}  // namespace tg::platform
