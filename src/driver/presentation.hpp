// The presentation's entry point: start-up, the main loop and shutdown. The program
// and the capture tool both run it; they differ only in the platform back-end they
// link.
#pragma once

// Runs the whole presentation and returns the process exit code: 0 after a normal
// end, 1 after a failed start-up. A failing sound-library call ends the process
// with exit code 1 without returning.
int runPresentation();
