// How a DOS path finds its host names: its components, the DOS device
// names, and the entry of a host folder that a component means.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// The components of a DOS path after its drive, split at "\" or "/"; a
// name with a point and no extension ("ABC.") is the name without the point.
std::vector<std::string> split_components(const std::string& dos_path);

// The part of a component before its ".", which is what DOS matches device
// names on ("CON.DXF" is the console too).
std::string base_name(const std::string& component);

// Two names the same but for the case of their ASCII letters, the only
// case that names are matched in.
bool same_ignoring_case(std::string_view a, std::string_view b);

bool is_dos_device(const std::string& base, std::string_view name);

// A folder is opened to be listed, so that its names may be found without
// regard to case. One that may be entered but not listed refuses that open
// (EACCES); it is opened as a path only, which a search by the exact name
// needs no more than, and its names are found as written.
constexpr int kListedFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kEnteredFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;

// `fd`: the folder opened with kEnteredFolder after its open with
// kListedFolder was refused. Returns it when the folder may be entered;
// otherwise closes it and returns -1 with errno EACCES, as the refusal
// left it.
int entered_folder(int fd);

// The host name of `wanted` in the folder dirfd: the exact name when it
// exists, else the first entry equal to it without regard to case, else "".
// `exact_status`, when given, receives the status of the exact name when it
// exists (a link followed), and an st_mode of 0 when it does not.
// `likely_new`: the name is most often of no entry yet (a file about to be
// written): the folder's index is asked first, which answers "no entry"
// without a question to the host; the answer is the same either way.
std::string match_entry(int dirfd, const std::string& wanted, struct stat* exact_status = nullptr,
                        bool likely_new = false);

}  // namespace vexa
