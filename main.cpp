// vexa: cleans DXF drawing files. Given a skip count (-s N), it converts
// the drawings the command line names; else it asks for the name of a
// batch file, unless the command line gives it, and converts every pair of
// DXF names the file holds.
#include "cli/command_line.h"
#include "conversion/batch.h"
#include "conversion/direct.h"
#include "supervision/startup.h"
#include "supervision/termination.h"

int main(int argc, char** argv) {
  if (vexa::start_program(vexa::take_command_line, argc, argv) == vexa::ProgramForm::Direct)
    vexa::run_direct();
  vexa::run_program(vexa::run_batch);
}
