# The built-in web file table: a host tool compresses the page's files at build
# time and generates the perfect-hash table and an assembler file that embeds
# the compressed bytes (and the page API scripts) with .incbin.
enable_language(ASM)

add_executable(embed_web_files tools/embed_web_files/embed_web_files.cpp)
target_include_directories(embed_web_files PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(embed_web_files PRIVATE PkgConfig::BROTLI Threads::Threads)
valmorin_target_warnings(embed_web_files)

set(VALMORIN_WEB_LIST ${CMAKE_SOURCE_DIR}/config/web_files.txt)
set(VALMORIN_PAGE_SCRIPTS ${CMAKE_SOURCE_DIR}/config/page_api.js ${CMAKE_SOURCE_DIR}/config/dialog_api.js)
# Every file under ui/ is a dependency, so a file added or removed there reruns
# the generator, which then refuses a served file that is not listed.
file(GLOB_RECURSE VALMORIN_UI_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
set(web_out ${VALMORIN_GENERATED_DIR}/web_files)

add_custom_command(
  OUTPUT ${web_out}/web_files_table.cpp ${web_out}/web_files_data.S ${web_out}/web_files.bin
  COMMAND embed_web_files ${CMAKE_SOURCE_DIR}/ui ${VALMORIN_WEB_LIST} ${web_out}
          page_api_script=${CMAKE_SOURCE_DIR}/config/page_api.js
          dialog_api_script=${CMAKE_SOURCE_DIR}/config/dialog_api.js
  DEPENDS embed_web_files ${VALMORIN_WEB_LIST} ${VALMORIN_PAGE_SCRIPTS} ${VALMORIN_UI_FILES}
  COMMENT "Embedding the built-in web files"
  VERBATIM)

# .incbin is invisible to the assembler's dependency scan.
set_source_files_properties(${web_out}/web_files_data.S PROPERTIES
  OBJECT_DEPENDS "${web_out}/web_files.bin;${VALMORIN_PAGE_SCRIPTS}")

set(VALMORIN_WEB_SOURCES ${web_out}/web_files_table.cpp ${web_out}/web_files_data.S)
