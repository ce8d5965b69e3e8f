// What a folder holds, to compare before and after a run of the program.
#pragma once

#include <map>
#include <string>

namespace vexa::test {

// Every entry under the folder, by its path relative to it: a file's bytes,
// a link's target, "<folder>" or "<device>", and but for a link the
// permission bits. Links are not followed.
std::map<std::string, std::string> snapshot(const std::string& folder);

// A file the program made, as snapshot() gives it: the program creates
// files for everyone to read and write, less the umask.
std::string made_file(const std::string& bytes);

}  // namespace vexa::test
