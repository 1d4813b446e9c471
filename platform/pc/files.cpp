// platform/pc/files.cpp: the DOS name mapping: slashes, a letter-case-blind second look-up, the null device.
#include "platform/pc/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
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
}  // namespace

bool IsNullDevice(std::string_view name) {
  return name.size() == 3 && ::strncasecmp(name.data(), "NUL", 3) == 0;
}

std::string DosPath(std::string_view name) {
  if (IsNullDevice(name)) return "/dev/null";
  std::string path(name);
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  if (path.empty() || Exists(path)) return path;

  // Second look-up, component by component, ignoring letter case as DOS would.
  std::string built = path[0] == '/' ? "/" : "";
  size_t at = built.size();
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty()) {
      std::string candidate = built + part;
      if (!Exists(candidate)) {
        std::string other = FindIgnoringCase(built.empty() ? "." : built, part);
        if (other.empty()) return path;  // not found either way: keep the name as written
        candidate = built + other;
      }
      built = candidate;
      if (slash < path.size()) built += '/';
    }
    at = slash + 1;
  }
  return built;
}

std::FILE* OpenDosFile(std::string_view name, const char* mode) {
  std::FILE* f = std::fopen(DosPath(name).c_str(), mode);
  // A folder opens on Linux; under DOS it is no file, and the open fails.
  struct stat st;
  if (f && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}
