/*
 * Passes the process arguments to run and returns its exit code.
 */
#include "run.hpp"

int main(int argc, char** argv) { return tvq::host::run(argc, argv); }
