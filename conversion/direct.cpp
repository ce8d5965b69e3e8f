#include "conversion/direct.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <unordered_map>

#include "channels/host_channels.h"
#include "conversion/rewrite.h"
#include "platform/atomic_output.h"
#include "platform/host_errors.h"
#include "platform/host_paths.h"
#include "platform/platform.h"
#include "platform/progress_line.h"
#include "supervision/cause_words.h"
#include "supervision/explain.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"

namespace vexa {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

struct DirectRun {
  const DirectJob& job;
  // The files the drawings are, asked for when an output name is found to
  // have a file already (most outputs are new).
  bool identities_known = false;
  std::vector<std::optional<Identity>> identities;
  // The output names given out so far, with the drawing each is for.
  std::unordered_map<std::string, size_t> outputs;
  int64_t converted = 0;
  int64_t failed = 0;
  int64_t polygons = 0;
};

// A name as a line on standard error shows it, as the notes show it (what
// would move the cursor or change the terminal as \xHH); standard input
// and output by their names.
std::string shown(const std::string& name) {
  return name == "-" ? "standard input" : shown_name(name);
}

std::string shown_output(const std::string& name) {
  return name == "-" ? "standard output" : shown(name);
}

void write_line(const std::string& text) {
  std::string line = text + "\n";
  hold_progress(true);
  platform().error_write(reinterpret_cast<const uint8_t*>(line.data()),
                         static_cast<uint32_t>(line.size()));
  hold_progress(false);
}

void fail(DirectRun& run, const std::string& drawing, const std::string& cause) {
  ++run.failed;
  write_line("vexa: " + shown(drawing) + ": " + cause);
}

// The host's refusal in the words of the batch form's error lines. An
// output's name that is not found lacks a folder: the file is made.
std::string errno_words(int error_number, bool writing = false) {
  Failure failure;
  failure.host_error = error_number;
  failure.writing = writing;
  if (writing && error_number == ENOENT) failure.code = kPathNotFound;
  return cause_in_words(failure);
}

// A failure of the rewrite in the words of the batch form's error lines:
// with the host's refusal behind it, and what the reading had met, which
// the headers converted so far tell.
std::string rewrite_failure_words(uint8_t code, const std::string& drawing, int64_t faces) {
  const HostFailure host = last_host_failure();
  Failure failure;
  failure.code = code;
  failure.host_error = host.error_number;
  failure.writing = host.writing;
  failure.name = drawing;
  failure.reading = faces > 0                 ? Reading::BeforeEndsec
                    : run_state.entities_only ? Reading::NoEntities
                                              : Reading::NoHeader;
  return cause_in_words(failure);
}

// The notes on the drawing, after its line.
void write_notes() {
  hold_progress(true);
  explain_drawing_done();
  hold_progress(false);
}

std::string base_name(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path;
  size_t start = path.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end + 1 - start);
}

std::string output_name(const DirectJob& job, const std::string& drawing) {
  if (job.output_given) return job.output;
  if (!job.output_dir_given) return "-";
  const std::string& dir = job.output_dir;
  return dir + (dir.back() == '/' ? "" : "/") + base_name(drawing);
}

std::optional<Identity> identity_of(const std::string& name) {
  struct stat st;
  int result = name == "-" ? fstat(STDIN_FILENO, &st) : stat(name.c_str(), &st);
  // Standard input is a drawing's file only when it is a regular file.
  if (result != 0 || (name == "-" && !S_ISREG(st.st_mode))) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// The drawing that the file `st` is, if any: an output never replaces one.
const std::string* drawing_at(DirectRun& run, const struct stat& st) {
  if (!run.identities_known) {
    for (const std::string& drawing : run.job.drawings)
      run.identities.push_back(identity_of(drawing));
    run.identities_known = true;
  }
  const Identity wanted{st.st_dev, st.st_ino};
  for (size_t i = 0; i < run.identities.size(); ++i) {
    if (run.identities[i] == wanted) return &run.job.drawings[i];
  }
  return nullptr;
}

// Makes the output ready for the drawing: the file written in its place,
// or standard output. False, with the failure told, when it cannot be.
bool prepare_output(DirectRun& run, const std::string& drawing, const std::string& out,
                    AtomicOutput& output, Handle& handle) {
  if (out == "-") {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
      if (const std::string* same = drawing_at(run, st)) {
        fail(run, drawing, "standard output is the drawing " + shown(*same));
        return false;
      }
    }
    handle = open_host_path("-", Access::Write).handle;
    return true;
  }
  OutputTarget target;
  int error = resolve_output(out, target);
  if (error == 0 && target.exists) {
    if (const std::string* same = drawing_at(run, target.status)) {
      fail(run, drawing, "its output " + shown(out) + " is the drawing " + shown(*same));
      return false;
    }
  }
  if (error == 0) error = begin_output(target, output);
  if (error != 0) {
    fail(run, drawing, "cannot write " + shown(out) + ": " + errno_words(error, true));
    return false;
  }
  handle = output.handle;
  return true;
}

void convert(DirectRun& run, size_t index) {
  const DirectJob& job = run.job;
  const std::string& drawing = job.drawings[index];
  const std::string out = output_name(job, drawing);
  if (out != "-") {
    auto [taken, fresh] = run.outputs.emplace(out, index);
    if (!fresh) {
      fail(run, drawing,
           "its output " + shown(out) + " is the output of " + shown(job.drawings[taken->second]));
      return;
    }
  }

  // Shown while the open waits (a FIFO's writer), then with its progress.
  progress_drawing(index, drawing.c_str(), -1, 0);
  OpenResult input = open_host_path(drawing, Access::Read);
  if (input.error != kDosOk) {
    fail(run, drawing, errno_words(last_host_failure().error_number));
    return;
  }
  int64_t size = 0;
  struct stat st;
  if (progress_wanted() && fstat(input.handle, &st) == 0 && S_ISREG(st.st_mode)) size = st.st_size;
  progress_drawing(index, drawing.c_str(), input.handle, size);

  AtomicOutput output;
  Handle out_handle = -1;
  if (!prepare_output(run, drawing, out, output, out_handle)) {
    progress_drawing(index, drawing.c_str(), -1, 0);
    platform().close(input.handle);
    return;
  }
  hand_over_handle(drawing, ChannelMode::Input, input.handle);
  hand_over_handle(out, ChannelMode::Output, out_handle);

  int64_t faces = 0;
  std::string cause;
  explain_drawing(drawing == "-" ? Text("standard input") : Text(drawing));
  try {
    rewrite_entities(drawing, out, job.skip_count, &faces);  // faces: as far as it came
  } catch (const RunTimeError& failure) {
    cause = rewrite_failure_words(failure.code, drawing, faces);
  } catch (const std::bad_alloc&) {
    cause = rewrite_failure_words(kOutOfMemory, drawing, faces);
  }
  progress_drawing(index, drawing.c_str(), -1, 0);  // its descriptor is closed
  if (!cause.empty()) {
    give_up_channels();
    abandon_output(output);
    fail(run, drawing, cause);
    write_notes();
    return;
  }
  if (out != "-") {
    int error = commit_output(output);
    if (error != 0) {
      fail(run, drawing, "cannot write " + shown(out) + ": " + errno_words(error, true));
      write_notes();
      return;
    }
  }
  ++run.converted;
  run.polygons += faces;
  if (!job.quiet) {
    write_line(shown(drawing) + " -> " + shown_output(out) + ": " + std::to_string(faces) +
               (faces == 1 ? " polygon" : " polygons"));
  }
  write_notes();
}

std::string counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Makes the folder with each missing one above it, from the top down: 0,
// or why the first that is neither a folder nor could be made is not one.
// A part that is a file is "not a folder", one whose folder cannot be
// searched or that cannot be made tells the host's refusal, and a link
// that leads nowhere "exists".
int make_folders(const std::string& dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    struct stat st;
    if (stat(part.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      // Another process may make it first.
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
      if (stat(part.c_str(), &st) != 0) return EEXIST;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (end == std::string::npos) return 0;
  }
}

// The folder of -d, made with its parents when missing.
bool make_output_dir(const std::string& dir) {
  int error = make_folders(dir);
  struct stat st;
  bool found = stat(dir.c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) return true;
  write_line("vexa: " + shown(dir) + ": " +
             (found ? "not a folder" : errno_words(error != 0 ? error : ENOTDIR)));
  return false;
}

}  // namespace

void run_direct() {
  const DirectJob& job = run_state.direct_job;
  // A drawing's lines may end in LF, CR LF or LF CR; the names are host paths.
  run_state.lone_lf_ends_line = true;
  run_state.entities_only = job.entities;
  set_host_names(true);
  remove_outputs_on_signals(clear_progress_from_signal);

  if (job.output_dir_given && !make_output_dir(job.output_dir)) exit_process(kExitFailure);

  DirectRun run{job, false, {}, {}, 0, 0, 0};
  start_progress(job.drawings.size());
  for (size_t i = 0; i < job.drawings.size(); ++i) convert(run, i);
  end_progress();
  if (!job.quiet) {
    write_line(counted(run.converted, "drawing", "drawings") + " converted, " +
               std::to_string(run.failed) + " failed, " +
               counted(run.polygons, "polygon", "polygons"));
  }
  exit_process(run.failed > 0 ? kExitFailure : kExitNormal);
}

}  // namespace vexa
