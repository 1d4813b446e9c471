// platform/pc/files.cpp: the DOS name mapping (slashes, a letter-case-blind second look-up, the null device), the data set's folder, and the checked open.
#include "platform/pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/pc/output.h"

// The installed data set's folder from the program's folder (GNU layout: bin/ and share/).
#ifndef CORVID_DATA_FROM_PROGRAM
#define CORVID_DATA_FROM_PROGRAM "../share/corvid-demo"
#endif

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the entry of dir whose name equals want ignoring letter case; empty when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& want) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, want.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// built (empty, "/" or a folder ending in "/") followed by the components of rest, each found
// ignoring letter case where it is not found as written; whole as written when one is missing.
std::string FindComponents(std::string built, const std::string& rest) {
  const std::string asWritten = built + rest;
  if (rest.empty() || Exists(asWritten)) return asWritten;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(at, slash - at);
    if (!part.empty()) {
      std::string candidate = built + part;
      if (!Exists(candidate)) {
        std::string other = FindIgnoringCase(built.empty() ? "." : built, part);
        if (other.empty()) return asWritten;  // not found either way: keep the name as written
        candidate = built + other;
      }
      built = candidate;
      if (slash < rest.size()) built += '/';
    }
    at = slash + 1;
  }
  return built;
}

// The length of the name's "data" component with its separator when the name is a file of the
// data set ("data\x", "DATA/x"); 0 otherwise.
size_t DataPrefix(std::string_view name) {
  if (name.size() < 5 || ::strncasecmp(name.data(), "data", 4) != 0) return 0;
  return name[4] == '\\' || name[4] == '/' ? 5 : 0;
}

// The folder of the running program; empty where the system does not say.
std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string path(buffer, size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const char* CorvidData() {
  const char* value = std::getenv("CORVID_DATA");
  return value && *value ? value : nullptr;
}

// "data" in the current folder, in whatever letter case it is written there.
std::string CurrentDataFolder() {
  if (IsFolder("data")) return "data";
  std::string other = FindIgnoringCase(".", "data");
  return !other.empty() && IsFolder(other) ? other : "data";
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view end) {
  return name.size() >= end.size() &&
         ::strncasecmp(name.data() + name.size() - end.size(), end.data(), end.size()) == 0;
}

struct Kind {
  const char* Extension;
  const char* What;
  uint64_t Cap;
};
constexpr uint64_t MiB = uint64_t(1) << 20;
// Our own files are at most a quarter of a megabyte (pictures), 768 bytes (palettes), 20 KB (3D
// scenes), 0.6 MB (track files and the module).
const Kind Kinds[] = {
    {".tga", "a picture", 32 * MiB}, {".pcx", "a picture", 32 * MiB},  {".jpg", "a picture", 32 * MiB},
    {".pal", "a palette", MiB / 16}, {".3ds", "a 3D scene", 16 * MiB}, {".vuc", "a track file", 64 * MiB},
    {".it", "a module", 64 * MiB},
};
const Kind AnyFile = {"", "a file", 0xFFFFFFFFu};

const Kind& KindOf(std::string_view name) {
  for (const Kind& k : Kinds) {
    if (EndsWithIgnoringCase(name, k.Extension)) return k;
  }
  return AnyFile;
}

std::string ShownPlace(const std::string& place) {
  return place.find('/') == std::string::npos ? "./" + place : place;
}

// Where the data set was looked for, for the line of a file that cannot be read.
std::string WhereLooked() {
  if (const char* chosen = CorvidData())
    return "the data set is looked for in CORVID_DATA=" + std::string(chosen) + " only";
  const std::string used = DataSetFolder();
  std::string text = used.empty() ? "looked for in " : "the data set is looked for in ";
  bool first = true;
  for (const std::string& place : DataSetPlaces()) {
    text += (first ? "" : ", ") + ShownPlace(place) + (place == used ? " (used)" : "");
    first = false;
  }
  if (used.empty()) text += "; CORVID_DATA names another folder";
  return text;
}

std::string fileInUse;
}  // namespace

bool IsNullDevice(std::string_view name) {
  return name.size() == 3 && ::strncasecmp(name.data(), "NUL", 3) == 0;
}

std::vector<std::string> DataSetPlaces() {
  if (const char* chosen = CorvidData()) return {chosen};
  std::vector<std::string> places = {CurrentDataFolder()};
  const std::string program = ProgramFolder();
  if (!program.empty()) {
    places.push_back(program + "/data");
    places.push_back(
        std::filesystem::path(program + "/" CORVID_DATA_FROM_PROGRAM).lexically_normal().string());
  }
  return places;
}

std::string DataSetFolder() {
  for (const std::string& place : DataSetPlaces()) {
    if (IsFolder(place)) return place;
  }
  return {};
}

uint64_t DataFileCap(std::string_view name) { return KindOf(name).Cap; }

std::string DosPath(std::string_view name) {
  if (IsNullDevice(name)) return "/dev/null";
  std::string path(name);
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  if (const size_t prefix = DataPrefix(path)) {
    // Without a data set the name points into the first place looked at, which is missing.
    std::string folder = DataSetFolder();
    if (folder.empty()) folder = DataSetPlaces().front();
    return FindComponents(folder + "/", path.substr(prefix));
  }
  if (path.empty()) return path;
  return path[0] == '/' ? FindComponents("/", path.substr(1)) : FindComponents("", path);
}

std::FILE* OpenDosFile(std::string_view name, const char* mode) {
  const std::string path = DosPath(name);
  struct stat st;
  if (mode[0] != 'r' || std::strchr(mode, '+')) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    // A folder opens on Linux; under DOS it is no file, and the open fails.
    if (f && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(f);
      return nullptr;
    }
    return f;
  }
  // For reading: opened without waiting (a FIFO would wait for a writer), then taken only as a
  // regular file within its kind's cap.
  const bool data = DataPrefix(name) != 0;
  const Kind& kind = KindOf(path);
  std::string why;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "no such file" : std::strerror(errno);
  } else if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISFIFO(st.st_mode) ? "a FIFO, not a regular file" : "a device, not a regular file";
  } else if (uint64_t(st.st_size) > kind.Cap) {
    why = std::to_string(st.st_size) + " bytes, more than the " + std::to_string(kind.Cap) + " that " +
          kind.What + " may have";
  }
  std::FILE* f = nullptr;
  if (why.empty()) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f = ::fdopen(fd, "rb");
    if (!f) why = std::strerror(errno);
  }
  if (!f) {
    if (fd >= 0) ::close(fd);
    if (data) ReportDataFile(name, DataSetFolder().empty() && !CorvidData() ? "no data set found" : why);
    return nullptr;
  }
  if (data) {
    fileInUse = path;
    if (st.st_size == 0) ReportDataFile(name, "the file is empty");
  }
  return f;
}

void ReportDataFile(std::string_view name, std::string_view problem) {
  EndPartialLine();  // the line stands on its own, not after the progress dots
  const std::string path = DataPrefix(name) ? DosPath(name) : std::string(name);
  std::fprintf(stderr, "[Data]: %s: %.*s; %s\n", path.c_str(), int(problem.size()), problem.data(),
               WhereLooked().c_str());
}

const std::string& DataFileInUse() { return fileInUse; }
void EndDataFileUse() { fileInUse.clear(); }
