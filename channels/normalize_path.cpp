#include <string_view>
#include <utility>
#include <vector>

#include "channels/normalize_path_internal.h"
#include "errors/failure.h"
#include "platform/platform.h"
#include "text/bytes.h"

namespace vexa {
namespace {

constexpr size_t kMaxPathLength = 129;
constexpr size_t kMaxBaseName = 8;
constexpr size_t kMaxExtension = 3;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The bytes no name may hold: the control bytes and these.
struct ForbiddenBytes {
  bool bytes[256] = {};

  constexpr ForbiddenBytes() {
    for (int c = 0; c < kBlank; ++c) bytes[c] = true;
    for (char c : std::string_view("\"+,:;<=>[]|")) bytes[static_cast<unsigned char>(c)] = true;
  }
};
constexpr ForbiddenBytes kForbidden{};

bool is_forbidden(unsigned char c) { return kForbidden.bytes[c]; }

// One component of the path, with the separator written before it. The
// current directory's components stay as the platform gives them.
struct Component {
  char separator;  // 0 for the first one after the root
  Text name;
  bool from_directory = false;
};

// The 8.3 form of one component as written: at most 8 characters before the
// point (a 9th starts the extension), at most 3 after it (more are dropped).
Text short_name(const Text& raw) {
  Text out;
  out.reserve(raw.size() + 1);
  bool in_extension = false;
  size_t base = 0;
  size_t extension = 0;
  for (char c : raw) {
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
void add_component(std::vector<Component>& path, char separator, const Text& raw) {
  if (raw == ".") return;
  if (raw == "..") {
    if (path.empty()) raise_error(kBadFileName);  // above the root
    path.pop_back();
    return;
  }
  if (!raw.empty() && raw[0] == '.') raise_error(kBadFileName);
  path.push_back(Component{separator, short_name(raw)});
}

// The path in both forms: the case kept, and letters in upper case.
struct NormalPaths {
  Text upper;
  Text as_written;
};

// The components of the current directory, as the platform gives them.
void add_directory(std::vector<Component>& path, const Text& directory) {
  size_t start = 0;
  while (start < directory.size()) {
    size_t end = directory.find('\\', start);
    if (end == Text::npos) end = directory.size();
    path.push_back(
        Component{path.empty() ? '\0' : '\\', directory.substr(start, end - start), true});
    start = end + 1;
  }
}

// The components the name writes from `i` on.
void add_written(std::vector<Component>& path, const Text& name, size_t i) {
  Text raw;
  char separator = path.empty() ? '\0' : '\\';
  size_t start = i;
  for (; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      // Empty components ("a\\b", a trailing "\") name nothing.
      if (i > start) {
        raw.assign(name, start, i - start);
        add_component(path, path.empty() ? '\0' : separator, raw);
      }
      if (i < name.size()) separator = name[i];
      start = i + 1;
      continue;
    }
    if (is_forbidden(static_cast<unsigned char>(name[i]))) raise_error(kBadFileName);
  }
}

// The path in both forms: the drive, the root's separator and the
// components. Raises 64 for a wildcard in the last one or a path too long.
NormalPaths joined(char drive_letter, char root, const std::vector<Component>& path) {
  NormalPaths out;
  out.as_written += drive_letter;
  out.as_written += ':';
  out.as_written += root;
  out.upper = out.as_written;
  for (const Component& c : path) {
    if (c.separator != '\0') {
      out.as_written += c.separator;
      out.upper += c.separator;
    }
    out.as_written += c.name;
    const size_t from = out.upper.size();
    out.upper += c.name;
    if (!c.from_directory) {
      for (size_t k = from; k < out.upper.size(); ++k) out.upper[k] = ascii_upper(out.upper[k]);
    }
  }
  if (!path.empty()) {
    const Text& last = path.back().name;
    for (char c : last) {
      if (c == '*' || c == '?') raise_error(kBadFileName);
    }
  }
  if (out.as_written.size() > kMaxPathLength) raise_error(kBadFileName);
  return out;
}

NormalPaths normalize(const Text& name) {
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
    add_directory(path, directory);
  }
  add_written(path, name, i);
  return joined(drive_letter, root, path);
}

}  // namespace

Text normalize_path(const Text& name) { return normalize(name).upper; }

Text normalize_path_keeping_case(const Text& name) { return normalize(name).as_written; }

void normalize_both(const Text& name, Text& path, Text& host_path) {
  NormalPaths both = normalize(name);
  path = std::move(both.upper);
  host_path = std::move(both.as_written);
}

}  // namespace vexa
