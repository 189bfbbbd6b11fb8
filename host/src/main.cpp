/*
 * Passes the command line to orvane::run and returns its result as the exit code.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return orvane::run(argc, argv); }
