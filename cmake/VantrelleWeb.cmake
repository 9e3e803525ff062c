# Set-up of the WebAssembly build (emscripten's toolchain): libopenmpt built for wasm
# from Debian's source package, and the flags every wasm program shares.

# Where the site goes (index.html, the script, the wasm, the data set) and where the
# data set comes from: the native build generates it.
set(VANTRELLE_WEB_SITE "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH "Directory the web build assembles its site in")
set(VANTRELLE_WEB_DATA "${PROJECT_SOURCE_DIR}/build/release/data" CACHE PATH "The data set the web build packages")
set(VANTRELLE_WEB_TOOLCHAIN "${PROJECT_SOURCE_DIR}/build/toolchain" CACHE PATH "Cache of the wasm libraries built here")
option(VANTRELLE_WEB_TESTS "Register the web build's end-to-end tests (Node and headless Chromium)" ON)

# libopenmpt for wasm, built on first use (a few minutes) and cached.
set(_openmpt ${VANTRELLE_WEB_TOOLCHAIN}/libopenmpt-wasm)
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wasm-libopenmpt.sh ${VANTRELLE_WEB_TOOLCHAIN}
  RESULT_VARIABLE _openmpt_result)
if(NOT _openmpt_result EQUAL 0 OR NOT EXISTS ${_openmpt}/lib/libopenmpt.a)
  message(FATAL_ERROR "libopenmpt for WebAssembly could not be built (see the messages above)")
endif()
add_library(PkgConfig::OPENMPT STATIC IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES
  IMPORTED_LOCATION ${_openmpt}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${_openmpt}/include)
# libopenmpt reports a module it cannot read by throwing; the program must be able to
# catch that, so C++ exceptions are on wherever it links.
target_link_options(PkgConfig::OPENMPT INTERFACE -fexceptions)

# No threads: a page would need cross-origin isolation, which an ordinary web server
# does not send. The back-ends that would start a thread are not built here.
add_library(Threads::Threads INTERFACE IMPORTED)

# The inner loops' 128-bit versions, in WebAssembly's SIMD: emscripten translates the
# SSE2 intrinsics. Without it every loop has its plain version only.
option(VANTRELLE_WEB_SIMD "Build the inner loops' 128-bit versions with WebAssembly SIMD" ON)
if(VANTRELLE_WEB_SIMD)
  add_compile_options(-msimd128 -msse2)
  add_link_options(-msimd128)
endif()

# Programs grow their memory as they need it, and run their shutdown (static
# destructors, the exit code) when main returns.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
