// The presentation's entry point: start-up, the main loop and shutdown. The program
// and the capture tool both run it; they differ only in the platform back-end they
// link.
#pragma once

#include <string>

#include "driver/show_manifest.hpp"

// Runs the whole presentation with the pictures and the module of `dataDirectory` and
// returns the process exit code: 0 after a normal end, 1 after a failed start-up. A
// failing sound-library call ends the process with exit code 1 without returning.
int runPresentation(const std::string& dataDirectory = show::kDataDirectory);
