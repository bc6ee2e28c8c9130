// The outside NFIQ 2 and presentation-attack module: where its files are
// looked for and which of them may be loaded. The loader itself and its
// state live behind the Qorvi_ImageTool_NFIQ_* exports.
#pragma once

#include <string>
#include <vector>

namespace tg::imagetools {

// The folder text the loader uses while none has been set.
inline constexpr const char* kNfiqCurrentFolder = "./";
// A folder text holds fewer characters than this.
inline constexpr int kNfiqFolderBytes = 255;

// The files of the module, appended directly to the folder text.
inline constexpr const char* kNfiqOpenCvPrefix = "libopencv_world";
inline constexpr const char* kNfiqOpenCvSuffix = ".so";
inline constexpr const char* kNfiqApiFile = "libNfiq2Api.so";
inline constexpr const char* kNfiqModuleFile = "libZELK_NFIQ2.so";

// The NFIQ 1 class (1 best to 5 worst, 0 none) on the NFIQ 2 scale: 50,
// 30, 20, 10, 0; 0 for no class.
int Nfiq_ScoreOfClass(int nfiqClass);

// True for a folder text the module accepts: 1 to 254 characters, each from
// '+' to 'z' (so no space, no quote, no '*'), the last one '/' (the file
// names are appended to it directly).
bool Nfiq_FolderTextOk(const char* text);

// The folder the files are looked for in: an absolute folder text as it
// stands, a relative one (the default "./" too) below libraryFolder, the
// folder of the image tools with its trailing '/'. Empty when libraryFolder
// is not absolute.
std::string Nfiq_ResolveFolder(const std::string& text, const std::string& libraryFolder);

// True when path is a regular file that others may not write, in a folder
// that others may not write (both after following links). Throws
// std::bad_alloc when the system runs out of memory following the links.
bool Nfiq_SafeFile(const std::string& path);

// The paths of the files whose path starts with prefix (up to its last '/'
// the folder searched) and ends with suffix, sorted by name. Throws
// std::bad_alloc when the folder cannot be read for want of memory.
std::vector<std::string> Nfiq_MatchingFiles(const std::string& prefix, const std::string& suffix);

// The folder of the image tools library (or of the program that links them),
// absolute, with a trailing '/'; empty when it cannot be told.
std::string Nfiq_LibraryFolder();

}  // namespace tg::imagetools
