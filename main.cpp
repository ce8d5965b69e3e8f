// vexa: cleans DXF drawing files in batches. The program asks for the name
// of a batch file, unless the command line gives it, and converts every
// pair of DXF names the file holds.
#include "cli/command_line.h"
#include "conversion/batch.h"
#include "supervision/startup.h"
#include "supervision/termination.h"

int main(int argc, char** argv) {
  vexa::start_program(vexa::take_command_line, argc, argv);
  vexa::run_program(vexa::run_batch);
}
