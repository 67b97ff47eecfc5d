// One run of rzlc over its command line, as the rzlc program makes it and
// as the playground repeats it in one process: every run starts the
// compiler afresh and leaves nothing of itself to the next but the files it
// wrote.
#pragma once

namespace rzl {

// Runs rzlc with the arguments `argv[0 .. argc)` (argv[0] names the
// program); its reports go to standard output and standard error. The exit
// status the program ends with.
int rzlc_run(int argc, char** argv);

}  // namespace rzl
