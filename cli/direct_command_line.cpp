/*
 * Recognizes the direct form and reads its arguments into a DirectJob. names_direct_form is a
 * quick look for the skip count's option and judges nothing else; parse_direct_command_line then
 * does the full reading. Long names are first mapped to their short letters, so take_option is the
 * one place where either spelling takes effect. Rules about single values are checked as each
 * option is taken, while those that concern several options or the number of drawings wait for
 * check_job, after the last argument.
 */
#include "cli/direct_command_line.h"

#include <string_view>

#include "cli/command_line.h"

namespace vexa {
namespace {

[[noreturn]] void refuse(const std::string& problem) { throw UsageError{problem}; }

// The options that take a value, by letter and by long name.
bool takes_value(char letter) { return letter == 's' || letter == 'o' || letter == 'd'; }

// Gives 0 for a name it does not know, which the caller must refuse itself before calling
// take_option.
char letter_of_long(std::string_view name) {
  if (name == "skip") return 's';
  if (name == "output") return 'o';
  if (name == "output-dir") return 'd';
  if (name == "quiet") return 'q';
  if (name == "entities") return 'e';
  if (name == "lf") return 'l';
  if (name == "host-names") return 'n';
  if (name == "help") return 'h';
  if (name == "version") return 'V';
  return 0;
}

int16_t skip_count_of(const std::string& text) {
  const std::string problem = "invalid skip count '" + text + "': an integer from -32768 to 32767";
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  // Refuses an empty text or a lone sign, so text[0] can be read further down.
  if (at == text.size()) refuse(problem);
  long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') refuse(problem);
    value = value * 10 + (text[at] - '0');
    // Testing after each digit keeps value small however long the text is. 32768 has to pass here
    // because the sign is not applied yet: "-32768" becomes -32768 and is accepted, while "32768"
    // is refused by the test after the sign.
    if (value > 32768) refuse(problem);
  }
  if (text[0] == '-') value = -value;
  if (value > 32767) refuse(problem);
  return static_cast<int16_t>(value);
}

// Takes one option; true when it answers at once (help, version).
bool take_option(char letter, const std::string& value, DirectCommandLine& line) {
  DirectJob& job = line.job;
  switch (letter) {
    case 'h': line.help = true; return true;
    case 'V': line.version = true; return true;
    case 's': job.skip_count = skip_count_of(value); break;
    case 'o':
      // The flag is kept apart from the name so that check_job can tell an empty name from an
      // option not given. When the option is repeated, the last value stands.
      job.output_given = true;
      job.output = value;
      break;
    case 'd':
      job.output_dir_given = true;
      job.output_dir = value;
      break;
    case 'q': job.quiet = true; break;
    case 'e': job.entities = true; break;
    // Names are host paths, and any line end is read, in this form anyway.
    case 'l':
    case 'n': break;
    // Reached only from joined short letters, since an unknown long name is refused before it gets
    // here.
    default: refuse(std::string("invalid option -- '") + letter + "'");
  }
  return false;
}

void check_job(const DirectJob& job) {
  const size_t count = job.drawings.size();
  if (count == 0) refuse("no drawing named");
  if (job.output_given && job.output_dir_given) refuse("-o and -d cannot be given together");
  if (job.output_given && count > 1) {
    refuse("-o names the output of one drawing, and " + std::to_string(count) +
           " are named; use -d DIR");
  }
  // One drawing with neither option is accepted and goes to standard output; two or more would run
  // together there.
  if (!job.output_given && !job.output_dir_given && count > 1) {
    refuse(std::to_string(count) +
           " drawings would all go to standard output; use -d DIR, or -o OUT for one");
  }
  if (job.output_dir.empty() && job.output_dir_given) refuse("-d needs a folder's name");
  if (job.output.empty() && job.output_given) refuse("-o needs a file's name");
  if (job.output_dir_given) {
    for (const std::string& drawing : job.drawings) {
      // Outputs in DIR are named after their drawings, and "-" gives no such name.
      if (drawing == "-") refuse("standard input has no name to write in DIR; use -o OUT");
    }
  }
}

}  // namespace

bool names_direct_form(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return false;
    if (arg.size() < 2 || arg[0] != '-') continue;
    if (arg[1] == '-') {
      // For "--skip=4" the '=' is at 6, so 4 characters are taken: "skip". Without a '=' the count
      // is huge and the whole rest is the name.
      std::string_view name = std::string_view(arg).substr(2, arg.find('=') - 2);
      if (name == "skip") return true;
      continue;
    }
    // Stops at a letter that takes a value, so an s inside a value does not count: "-qs4" asks for
    // the direct form, "-os4" names an output "s4" and does not.
    for (size_t at = 1; at < arg.size(); ++at) {
      if (arg[at] == 's') return true;
      if (takes_value(arg[at])) break;  // the rest is its value
    }
  }
  return false;
}

DirectCommandLine parse_direct_command_line(const std::vector<std::string>& args) {
  DirectCommandLine line;
  bool options_ended = false;
  bool skip_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      line.job.drawings.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      size_t equals = arg.find('=');
      std::string name =
          arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      char letter = letter_of_long(name);
      if (letter == 0) refuse("unrecognized option '" + arg + "'");
      std::string value;
      if (takes_value(letter)) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          // The next argument is the value whatever it looks like, so "--skip -4" gives -4. Moving
          // i on keeps it from being read again as an option or a drawing.
          value = args[++i];
        } else {
          refuse("option '--" + name + "' requires an argument");
        }
      } else if (equals != std::string::npos) {
        refuse("option '--" + name + "' doesn't allow an argument");
      }
      skip_given |= letter == 's';
      // Help or version returns before the checks at the end, so the job may be incomplete and
      // must not be run.
      if (take_option(letter, value, line)) return line;
      continue;
    }
    for (size_t at = 1; at < arg.size(); ++at) {
      char letter = arg[at];
      std::string value;
      if (takes_value(letter)) {
        if (at + 1 < arg.size()) {
          value = arg.substr(at + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          refuse(std::string("option requires an argument -- '") + letter + "'");
        }
        // The value used up the rest of the argument, so the letter loop ends after this option:
        // in "-qs4" the 4 is never taken for a letter.
        at = arg.size();
      }
      skip_given |= letter == 's';
      if (take_option(letter, value, line)) return line;
    }
  }
  // The form can be chosen by an argument that turns out to be a value: in "-o -s a" the "-s" is
  // the output's name, and no skip count was given.
  if (!skip_given) refuse("the skip count is missing: -s N");
  check_job(line.job);
  return line;
}

}  // namespace vexa
