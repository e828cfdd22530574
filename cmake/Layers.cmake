# One library per layer. Each layer's headers are reachable only through an
# include root of its own (links in the build folder named as the sources
# include them), and a library sees only the roots of the layers it links:
# an include of a higher layer does not build.
set(VALMORIN_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# valmorin_layer(<target> PREFIX <include prefix> HEADERS_FROM <folder>
#                [RECURSE] [SOURCES ...] [LINKS ...])
function(valmorin_layer target)
  cmake_parse_arguments(LAYER "RECURSE" "PREFIX;HEADERS_FROM" "SOURCES;LINKS" ${ARGN})
  set(root ${VALMORIN_LAYER_ROOTS}/${target})
  if(LAYER_RECURSE)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${LAYER_HEADERS_FROM} ${LAYER_HEADERS_FROM}/*.h)
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${LAYER_HEADERS_FROM} ${LAYER_HEADERS_FROM}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    get_filename_component(folder ${root}/${LAYER_PREFIX}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${LAYER_HEADERS_FROM}/${header} ${root}/${LAYER_PREFIX}/${header} SYMBOLIC)
  endforeach()

  if(LAYER_SOURCES)
    add_library(${target} STATIC ${LAYER_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
    valmorin_target_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${LAYER_LINKS})
  endif()
endfunction()
