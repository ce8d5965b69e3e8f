// normalize_path over arbitrary names. A name is refused only with "Bad
// file name" or "Device unavailable"; a path it gives is the form that the
// platform is handed, so it must stay inside drive C: (the start folder):
// no "." or ".." component, nothing below 20h, none of the refused
// characters, 8.3 components in upper case, at most 129 characters. It must
// also be its own path, and the case-keeping form must differ from it only
// in letter case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "channels/normalize_path_internal.h"
#include "fuzz_check.h"
#include "fuzz_disk.h"

namespace vexa {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string upper_case(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

void check_component(const std::string& c) {
  require(!c.empty() && c[0] != '.', "a component that is empty or begins with a point");
  size_t point = c.find('.');
  size_t base = point == std::string::npos ? c.size() : point;
  require(base <= 8, "a base name longer than 8");
  if (point != std::string::npos) {
    require(c.find('.', point + 1) == std::string::npos, "a component with two points");
    require(c.size() - point - 1 <= 3, "an extension longer than 3");
  }
}

void check_path(const std::string& path) {
  require(path.size() >= 3 && path.size() <= 129, "a path of a bad length");
  require(path[0] == 'C' && path[1] == ':' && is_separator(path[2]),
          "a path not on drive C: from its root");
  for (size_t i = 2; i < path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    require(b >= 0x20 && std::strchr("\"+,:;<=>[]|", b) == nullptr,
            "a refused character in a path");
    require(!(b >= 'a' && b <= 'z'), "a lower-case letter in a path");
  }
  if (path.size() == 3) return;  // the root itself
  std::string component;
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      check_component(component);
      component.clear();
    } else {
      component += path[i];
    }
  }
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  fresh_disk();
  std::string name(reinterpret_cast<const char*>(data), size);
  std::string path;
  try {
    path = normalize_path(name);
  } catch (const RunTimeError& e) {
    require_expected_error(e.code, {kBadFileName, kDeviceUnavailable});
    return 0;
  }
  check_path(path);
  std::string again;
  try {
    again = normalize_path(path);
  } catch (const RunTimeError&) {
    require(false, "a path refused as a name");
  }
  require(again == path, "a path that is not its own path");
  std::string kept;
  try {
    kept = normalize_path_keeping_case(name);
  } catch (const RunTimeError&) {
    require(false, "the case-keeping form refuses a name that the path takes");
  }
  require(upper_case(kept) == path, "the case-keeping form differs beyond letter case");
  return 0;
}
