// vexa: cleans DXF drawing files in batches. The program asks for the name
// of a batch file, unless the command line gives it, and converts every
// pair of DXF names the file holds.
#include "conversion/batch.h"
#include "supervision/command_line.h"
#include "supervision/startup.h"
#include "supervision/termination.h"

int main(int argc, char** argv) {
  vexa::take_command_line(argc, argv);
  vexa::start_up();
  vexa::run_program(vexa::run_batch);
}
