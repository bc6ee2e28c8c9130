#include "tg/platform/version_probe.hpp"

#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "tg/common/byte_reader.hpp"
#include "tg/platform/module_loader.hpp"

namespace tg::platform {
namespace {

// ELF64 little-endian: the only kind of file the deliverables are built as.
constexpr size_t kElfHeaderBytes = 64;
constexpr uint8_t kElfClass64 = 2;
constexpr uint8_t kElfDataLsb = 1;
constexpr size_t kPhOffField = 32;
constexpr size_t kPhEntSizeField = 54;
constexpr size_t kProgramHeaderBytes = 56;
constexpr uint32_t kPtNote = 4;
// Notes are small; a note segment larger than this is not ours and is skipped.
constexpr uint64_t kMaxNoteSegment = 1 << 20;

constexpr std::string_view kNoteOwner = "Tessarigon";
constexpr uint32_t kNoteTypeVersion = 1;

constexpr std::string_view kTranslationKey = "Translation=";
constexpr std::string_view kFileVersionKey = "FileVersion=";
constexpr size_t kTranslationDigits = 8;

// Where the dynamic linker looks after LD_LIBRARY_PATH on this system.
constexpr const char* kSystemFolders[] = {
    "/usr/local/lib/", "/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/", "/lib64/", "/usr/lib64/", "/lib/",
    "/usr/lib/",
};

std::mutex gSearchMutex;
std::vector<std::string> gSearchFolders;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string FindIn(const std::vector<std::string>& folders, const std::string& fileName) {
  for (const std::string& folder : folders) {
    const std::string path = WithSlash(folder) + fileName;
    if (IsRegularFile(path)) return path;
  }
  return {};
}

std::string FindLoaded(const std::string& fileName) {
  struct Search {
    const std::string* name;
    std::string found;
  } search{&fileName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        const auto slash = path.rfind('/');
        // Only absolute paths: a relative one would name the working folder.
        if (path.empty() || path[0] != '/' || path.substr(slash + 1) != *s->name) return 0;
        s->found = std::string(path);
        return 1;
      },
      &search);
  return IsRegularFile(search.found) ? search.found : std::string();
}

std::vector<std::string> LibraryPathFolders() {
  std::vector<std::string> folders;
  const char* env = std::getenv("LD_LIBRARY_PATH");
  std::string_view rest = env ? env : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // Empty and relative entries stand for the working folder: never searched.
    if (!entry.empty() && entry[0] == '/') folders.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool ReadAt(std::FILE* f, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
  out.assign(size, 0);
  if (std::fseek(f, long(offset), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, size, f) == size;
}

struct NoteSegment {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t align = 4;
};

// The PT_NOTE segments named by the program headers; false when the file is
// not an ELF64 little-endian file or its headers lie outside it.
bool NoteSegments(std::FILE* f, uint64_t fileSize, std::vector<NoteSegment>& segments) {
  std::vector<uint8_t> header;
  if (fileSize < kElfHeaderBytes || !ReadAt(f, 0, kElfHeaderBytes, header)) return false;
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return false;
  if (header[4] != kElfClass64 || header[5] != kElfDataLsb) return false;
  ByteReader r(header.data(), header.size());
  uint64_t phOff = 0;
  uint16_t phEntSize = 0, phNum = 0;
  r.Seek(kPhOffField) && r.U64le(phOff);
  r.Seek(kPhEntSizeField) && r.U16le(phEntSize) && r.U16le(phNum);
  if (!r.Ok() || phEntSize < kProgramHeaderBytes) return false;
  const uint64_t tableBytes = uint64_t(phEntSize) * phNum;
  if (phOff > fileSize || tableBytes > fileSize - phOff) return false;
  std::vector<uint8_t> table;
  if (!ReadAt(f, phOff, size_t(tableBytes), table)) return false;
  for (uint16_t i = 0; i < phNum; ++i) {
    ByteReader ph(table.data() + size_t(i) * phEntSize, phEntSize);
    uint32_t type = 0;
    NoteSegment s;
    ph.U32le(type) && ph.Seek(8) && ph.U64le(s.offset) && ph.Seek(32) && ph.U64le(s.size) && ph.Seek(48) &&
        ph.U64le(s.align);
    if (!ph.Ok() || type != kPtNote || s.size > kMaxNoteSegment) continue;
    if (s.offset > fileSize || s.size > fileSize - s.offset) continue;
    segments.push_back(s);
  }
  return true;
}

size_t AlignUp(size_t v, size_t align) { return (v + align - 1) / align * align; }

enum class NoteSearch { NotFound, Found, Malformed };

// Splits a note descriptor into its NUL-terminated strings.
bool SplitStrings(const uint8_t* desc, size_t size, std::vector<std::string>& entries) {
  if (size == 0 || desc[size - 1] != 0) return false;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (desc[i] != 0) continue;
    if (i > start) entries.emplace_back(reinterpret_cast<const char*>(desc + start), i - start);
    start = i + 1;
  }
  return true;
}

NoteSearch FindVersionNote(const std::vector<uint8_t>& seg, size_t align, std::vector<std::string>& entries) {
  ByteReader r(seg.data(), seg.size());
  while (r.Remaining() >= 12) {
    uint32_t nameSize = 0, descSize = 0, type = 0;
    r.U32le(nameSize) && r.U32le(descSize) && r.U32le(type);
    const uint8_t* name = nullptr;
    const uint8_t* desc = nullptr;
    if (!r.View(nameSize, &name) || !r.Seek(AlignUp(r.Position(), align))) return NoteSearch::NotFound;
    if (!r.View(descSize, &desc)) return NoteSearch::NotFound;
    const std::string_view owner(reinterpret_cast<const char*>(name), nameSize ? nameSize - 1 : 0);
    if (owner == kNoteOwner && type == kNoteTypeVersion)
      return SplitStrings(desc, descSize, entries) ? NoteSearch::Found : NoteSearch::Malformed;
    if (!r.Seek(std::min(AlignUp(r.Position(), align), seg.size()))) return NoteSearch::NotFound;
  }
  return NoteSearch::NotFound;
}

int ReadNoteFrom(std::FILE* f, std::vector<std::string>& entries) {
  if (std::fseek(f, 0, SEEK_END) != 0) return kVersionNone;
  const long end = std::ftell(f);
  if (end <= 0) return kVersionNone;
  std::vector<NoteSegment> segments;
  if (!NoteSegments(f, uint64_t(end), segments)) return kVersionNone;
  for (const NoteSegment& s : segments) {
    std::vector<uint8_t> bytes;
    if (!ReadAt(f, s.offset, size_t(s.size), bytes)) return kVersionUnreadable;
    const size_t align = s.align == 8 ? 8 : 4;
    const NoteSearch found = FindVersionNote(bytes, align, entries);
    if (found == NoteSearch::Found) return kVersionOk;
    if (found == NoteSearch::Malformed) return kVersionUnreadable;
  }
  return kVersionNone;
}

const std::string* FindEntry(const std::vector<std::string>& entries, std::string_view key) {
  for (const std::string& e : entries) {
    if (std::string_view(e).substr(0, key.size()) == key) return &e;
  }
  return nullptr;
}

bool IsTranslation(std::string_view value) {
  if (value.size() != kTranslationDigits) return false;
  for (char c : value) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string VersionProbe_LinuxFileName(std::string_view windowsName) {
  constexpr std::string_view kDll = ".dll";
  if (windowsName.size() <= kDll.size()) return std::string(windowsName);
  const std::string_view tail = windowsName.substr(windowsName.size() - kDll.size());
  for (size_t i = 0; i < kDll.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kDll[i]) return std::string(windowsName);
  }
  return "lib" + std::string(windowsName.substr(0, windowsName.size() - kDll.size())) + ".so";
}

void VersionProbe_SetSearchFolders(std::vector<std::string> folders) {
  std::lock_guard lock(gSearchMutex);
  gSearchFolders = std::move(folders);
}

std::string VersionProbe_FindFile(const std::string& fileName, const void* anchor) {
  if (fileName.empty() || fileName.find('/') != std::string::npos) return {};
  {
    std::lock_guard lock(gSearchMutex);
    if (!gSearchFolders.empty()) return FindIn(gSearchFolders, fileName);
  }
  const std::string folder = Module_FolderOf(anchor);
  if (!folder.empty() && IsRegularFile(folder + fileName)) return folder + fileName;
  std::string found = FindLoaded(fileName);
  if (found.empty()) found = FindIn(LibraryPathFolders(), fileName);
  if (found.empty())
    found = FindIn(std::vector<std::string>(std::begin(kSystemFolders), std::end(kSystemFolders)), fileName);
  return found;
}

int VersionProbe_ReadNote(const std::string& path, std::vector<std::string>& entries) {
  entries.clear();
  FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    // A file that could not be opened for want of memory is not missing.
    if (errno == ENOMEM) throw std::bad_alloc();
    return kVersionNone;
  }
  return ReadNoteFrom(f.get(), entries);
}

int VersionProbe_FileVersionAt(const std::string& path, std::string& text) {
  text.clear();
  try {
    std::vector<std::string> entries;
    const int read = VersionProbe_ReadNote(path, entries);
    if (read != kVersionOk) return read;
    const std::string* translation = FindEntry(entries, kTranslationKey);
    if (!translation || !IsTranslation(std::string_view(*translation).substr(kTranslationKey.size())))
      return kVersionNoTranslation;
    const std::string* version = FindEntry(entries, kFileVersionKey);
    if (!version) return kVersionNoFileVersion;
    text = version->substr(kFileVersionKey.size(), kMaxVersionText);
    return kVersionOk;
  } catch (const std::bad_alloc&) {
    text.clear();
    return kVersionNoMemory;
  }
}

int VersionProbe_FileVersion(std::string_view windowsName, const void* anchor, std::string& text) {
  text.clear();
  std::string path;
  try {
    path = VersionProbe_FindFile(VersionProbe_LinuxFileName(windowsName), anchor);
  } catch (const std::bad_alloc&) {
    return kVersionNoMemory;
  }
  if (path.empty()) return kVersionNone;
  return VersionProbe_FileVersionAt(path, text);
}

}  // namespace tg::platform
