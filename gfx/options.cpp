// gfx/options.cpp: the environment look-up, the option-word test, the log file name and the banner hook.
#include "gfx/options.h"

#include <cctype>
#include <cstring>

#include "platform/pc/output.h"

// Looks up environment variables, tests option words and passes banners to an optional hook. The
// environment is scanned afresh on each lookup, and the data unit's start-up uses an option word
// to choose the log file name.
extern char** environ;

std::string LogFileName = "NUL";

namespace {
std::string Upper(std::string_view text) {
  std::string s(text);
  // toupper is undefined for negative values other than EOF, hence the unsigned cast.
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

std::string EnvironmentValue(std::string_view name) {
  const std::string wanted = Upper(name);
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (!eq) continue;
    std::string_view entryName(*entry, size_t(eq - *entry));
    // Only the requested name was upper-cased, so an entry spelled in mixed case does not match.
    if (entryName == wanted) return Text255(eq + 1);
  }
  return {};
}

bool HasOption(std::string_view word) {
  // A substring test: words need no separators, and an empty word matches even when the variable
  // is absent.
  return Upper(EnvironmentValue("CORVID")).find(Upper(word)) != std::string::npos;
}

namespace {
BannerHook bannerHook = nullptr;
}  // namespace

void UnitBanner(std::string_view text, int level) {
  if (bannerHook) bannerHook(text, level);
}

void SetBannerHook(BannerHook hook) { bannerHook = hook; }

void ColorUnitStartup() { UnitBanner("Color unit used", 2); }

void DataUnitStartup() {
  UnitBanner("Data unit used", 2);
  if (HasOption("LOADEROUTPUT")) LogFileName = "loader.out";
}
