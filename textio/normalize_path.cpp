// The full path of a file name: drive, colon, directory and 8.3 name.
#include <cstring>
#include <vector>

#include "textio/channel_internals.h"

namespace vexa {
namespace {

constexpr size_t kMaxPathLength = 129;
constexpr size_t kMaxBaseName = 8;
constexpr size_t kMaxExtension = 3;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_forbidden(unsigned char c) {
  return c < kBlank || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

// One component of the path, with the separator written before it.
struct Component {
  char separator;  // 0 for the first one after the root
  Text name;
};

// The 8.3 form of one component as written: at most 8 characters before the
// point (a 9th starts the extension), at most 3 after it (more are dropped).
Text short_name(const Text& raw, bool upper_case) {
  Text out;
  bool in_extension = false;
  size_t base = 0;
  size_t extension = 0;
  for (char c : raw) {
    if (upper_case) c = ascii_upper(c);
    if (c == '.') {
      if (in_extension) raise_error(kBadFileName);  // a second point
      in_extension = true;
      out += c;
      continue;
    }
    if (!in_extension && base == kMaxBaseName) {
      in_extension = true;
      out += '.';
    }
    if (in_extension) {
      if (extension == kMaxExtension) continue;
      ++extension;
    } else {
      ++base;
    }
    out += c;
  }
  return out;
}

// Adds one component as written, dropping "." and resolving "..".
void add_component(std::vector<Component>& path, char separator, const Text& raw, bool upper_case) {
  if (raw == ".") return;
  if (raw == "..") {
    if (path.empty()) raise_error(kBadFileName);  // above the root
    path.pop_back();
    return;
  }
  if (!raw.empty() && raw[0] == '.') raise_error(kBadFileName);
  path.push_back(Component{separator, short_name(raw, upper_case)});
}

Text normalize(const Text& name, bool upper_case) {
  Platform& p = platform();
  size_t i = 0;
  uint8_t drive = p.current_drive();
  char drive_letter = static_cast<char>('A' + drive);
  if (name.size() >= 2 && name[1] == ':') {
    drive_letter = ascii_upper(name[0]);
    drive = static_cast<uint8_t>(drive_letter - 'A');
    i = 2;
  }
  // Only a drive with a current directory exists; the folder the program
  // started in is the root of the one drive there is.
  Text directory;
  if (!p.current_directory(drive, directory)) raise_error(kDeviceUnavailable);

  std::vector<Component> path;
  char root = '\\';
  if (i < name.size() && is_separator(name[i])) {
    root = name[i++];
  } else {
    size_t start = 0;
    while (start < directory.size()) {
      size_t end = directory.find('\\', start);
      if (end == Text::npos) end = directory.size();
      path.push_back(Component{path.empty() ? '\0' : '\\', directory.substr(start, end - start)});
      start = end + 1;
    }
  }

  Text raw;
  char separator = path.empty() ? '\0' : '\\';
  for (; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      // Empty components ("a\\b", a trailing "\") name nothing.
      if (!raw.empty()) add_component(path, path.empty() ? '\0' : separator, raw, upper_case);
      raw.clear();
      if (i < name.size()) separator = name[i];
      continue;
    }
    if (is_forbidden(static_cast<unsigned char>(name[i]))) raise_error(kBadFileName);
    raw += name[i];
  }

  Text out;
  out += drive_letter;
  out += ':';
  out += root;
  for (const Component& c : path) {
    if (c.separator != '\0') out += c.separator;
    out += c.name;
  }
  if (!path.empty()) {
    const Text& last = path.back().name;
    if (last.find_first_of("*?") != Text::npos) raise_error(kBadFileName);
  }
  if (out.size() > kMaxPathLength) raise_error(kBadFileName);
  return out;
}

}  // namespace

Text normalize_path(const Text& name) { return normalize(name, true); }

Text normalize_path_keeping_case(const Text& name) { return normalize(name, false); }

}  // namespace vexa
