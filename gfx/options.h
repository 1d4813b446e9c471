// gfx/options.h: option words of the CORVID variable, the log file name and the unit banner hook.
#pragma once
#include <string>
#include <string_view>

// The value of an environment variable; the name is upper-cased and must match an entry's whole
// name. Empty when absent; at most 255 characters.
std::string EnvironmentValue(std::string_view name);
// True when the word occurs, letter case ignored, anywhere in the value of CORVID.
bool HasOption(std::string_view word);

// "NUL" (the null device) unless "LOADEROUTPUT" is an option word: then "loader.out".
extern std::string LogFileName;

// The announcement hook of the units and drivers: it discards its text.
void UnitBanner(std::string_view text, int level);
// Tests only: a routine that receives every banner line (null: banners are discarded again).
using BannerHook = void (*)(std::string_view text, int level);
void SetBannerHook(BannerHook hook);

// Start-up of the colour unit and of the data unit.
void ColorUnitStartup();
void DataUnitStartup();
