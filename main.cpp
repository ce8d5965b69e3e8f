// vexa: cleans DXF drawing files in batches. The program asks for the name
// of a batch file and converts every pair of DXF names the file holds.
#include "conversion/batch.h"
#include "supervision/startup.h"
#include "supervision/termination.h"

int main() {
  vexa::start_up();
  vexa::run_program(vexa::run_batch);
}
