# Reads the show manifest (src/driver/show_manifest.hpp), so that the build lists the
# data set's files from the one place the program, the generator and the tests read too.

set(VANTRELLE_SHOW_MANIFEST ${PROJECT_SOURCE_DIR}/src/driver/show_manifest.hpp)
# An edited manifest configures the build again.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTRELLE_SHOW_MANIFEST})

# vantrelle_show_data_files(OUT): the names of the data set's files, in the manifest's
# order: the pictures, the module, then the other files the generator writes. A line the
# manifest's format does not allow stops the configure step.
function(vantrelle_show_data_files out)
  # Line by line: the macros' continuation backslashes go first, and so do semicolons
  # and square brackets, which a CMake list would take for separators and quoting.
  file(READ ${VANTRELLE_SHOW_MANIFEST} text)
  string(REGEX REPLACE "[][;]" "" text "${text}")
  string(REGEX REPLACE " *\\\\\n" "\n" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(pictures)
  set(extras)
  set(module)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  PICTURE\\(")
      if(NOT line MATCHES "^  PICTURE\\([A-Za-z]+, \"([a-z0-9_]+\\.tga)\", (Console|Free)\\)$")
        message(FATAL_ERROR "show manifest: cannot read the picture line '${line}'")
      endif()
      list(APPEND pictures ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  FILE\\(")
      if(NOT line MATCHES "^  FILE\\(\"([A-Za-z0-9_.-]+)\"\\)$")
        message(FATAL_ERROR "show manifest: cannot read the data file line '${line}'")
      endif()
      list(APPEND extras ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#define VANTRELLE_SHOW_MODULE_FILE \"([A-Za-z0-9_.-]+)\"$")
      set(module ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT pictures OR NOT module)
    message(FATAL_ERROR "show manifest: no pictures or no module file in ${VANTRELLE_SHOW_MANIFEST}")
  endif()
  set(${out} ${pictures} ${module} ${extras} PARENT_SCOPE)
endfunction()
