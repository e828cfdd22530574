# The GTK 3 + WebKitGTK backend of the shell. Only the launcher and the
# real-window tests link it; the core stays free of GTK.
enable_language(ASM)
pkg_check_modules(GTK_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

# The window's icon images, embedded with .incbin (they are not web files).
set(VALMORIN_ICON_SIZES 16 24 32 48 64 256)
set(icons_asm ${VALMORIN_GENERATED_DIR}/shell_icons.S)
set(icons_text "")
set(icon_files "")
foreach(size ${VALMORIN_ICON_SIZES})
  set(png ${CMAKE_SOURCE_DIR}/ui/icons/icon-${size}.png)
  list(APPEND icon_files ${png})
  string(APPEND icons_text
    "  .section .rodata\n  .global valmorin_icon_${size}\n  .global valmorin_icon_${size}_end\n"
    "valmorin_icon_${size}:\n  .incbin \"${png}\"\nvalmorin_icon_${size}_end:\n")
endforeach()
string(APPEND icons_text "  .section .note.GNU-stack,\"\",@progbits\n")
file(GENERATE OUTPUT ${icons_asm} CONTENT "${icons_text}")
set_source_files_properties(${icons_asm} PROPERTIES OBJECT_DEPENDS "${icon_files}")

file(GLOB gtk_shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
if(NOT VALMORIN_TEST_HOOKS)
  list(FILTER gtk_shell_sources EXCLUDE REGEX "/test_hook[a-z_]*\\.cpp$")
endif()
valmorin_layer(valmorin_shell PREFIX shell/gtk HEADERS_FROM ${CMAKE_SOURCE_DIR}/src/shell/gtk
  SOURCES ${gtk_shell_sources} ${icons_asm}
  LINKS valmorin_shell_api valmorin_config valmorin_platform)
target_link_libraries(valmorin_shell PRIVATE PkgConfig::GTK_WEBKIT)
if(VALMORIN_TEST_HOOKS)
  target_compile_definitions(valmorin_shell PRIVATE VALMORIN_TEST_HOOKS)
endif()
