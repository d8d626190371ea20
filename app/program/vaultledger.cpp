// The program's entry: everything it does is RunProgram, which the tests
// run in-process.
#include "app/program.h"

int main(int argc, char** argv) { return vl::RunProgram(argc, argv); }
