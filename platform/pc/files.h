// platform/pc/files.h: DOS file names on Linux ("data\coo2.it", "NUL"), the data set's folder, and the file operations the program uses.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The Linux path for a DOS name: backslashes become slashes; "NUL" is the null device; a name
// whose first component is "data" (any letter case) is a file of the data set and lies in its
// folder (DataSetFolder); a name that is not found as written is looked up again ignoring
// letter case, component by component.
std::string DosPath(std::string_view name);

// True for the null device's name ("NUL", any letter case).
bool IsNullDevice(std::string_view name);

// fopen on the mapped name. Returns null when the file cannot be opened or is a folder. A file
// opened for reading must be a regular file (a FIFO or a device is refused without waiting on
// it) no larger than the cap of its kind (DataFileCap). A file of the data set that cannot be
// read, or is empty, gets one line on standard error: its name, why, and where the data set was
// looked for.
std::FILE* OpenDosFile(std::string_view name, const char* mode);

// The places where the data set is looked for, in order: the folder CORVID_DATA names (alone,
// when it is set); "data" in the current folder; "data" beside the program (the build tree);
// "../share/corvid-demo" from the program's folder (an installed tree, wherever it was moved).
std::vector<std::string> DataSetPlaces();
// The first of those places that is a folder; empty when there is none.
std::string DataSetFolder();

// The most bytes a file of this name's kind is read with: pictures, palettes, 3D scenes, track
// files and modules each have their own cap, far above the files of our data set.
uint64_t DataFileCap(std::string_view name);

// One line on standard error about a file of the data set: its path, the problem, and where the
// data set was looked for.
void ReportDataFile(std::string_view name, std::string_view problem);

// The data file opened last for reading while the asset set loads ("" once loading is over), so
// that a failure to allocate its memory can name it.
const std::string& DataFileInUse();
void EndDataFileUse();
