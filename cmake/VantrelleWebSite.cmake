# The site of the web build, in VANTRELLE_WEB_SITE: the page, the program (script and
# wasm) and the data set as one package that the program's file system mounts as data/.
if(NOT EXISTS ${VANTRELLE_WEB_DATA}/tqx_.xm)
  message(FATAL_ERROR "No data set in ${VANTRELLE_WEB_DATA}: build the release preset first, which generates it "
                      "(scripts/web.sh does both)")
endif()
file(GLOB _data_files ${VANTRELLE_WEB_DATA}/*.tga ${VANTRELLE_WEB_DATA}/*.xm)

set_target_properties(vantrelle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VANTRELLE_WEB_SITE})
target_link_options(vantrelle PRIVATE "SHELL:--preload-file ${VANTRELLE_WEB_DATA}@/data")
set_property(TARGET vantrelle APPEND PROPERTY LINK_DEPENDS ${_data_files})

set(_page ${PROJECT_SOURCE_DIR}/src/platform/web/page)
set(_page_outputs)
foreach(file index.html vantrelle.css vantrelle-page.js)
  add_custom_command(
    OUTPUT ${VANTRELLE_WEB_SITE}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_page}/${file} ${VANTRELLE_WEB_SITE}/${file}
    DEPENDS ${_page}/${file}
    VERBATIM)
  list(APPEND _page_outputs ${VANTRELLE_WEB_SITE}/${file})
endforeach()
add_custom_target(vantrelle_page ALL DEPENDS ${_page_outputs})
