# SPDX-License-Identifier: GPL-2.0-or-later
# library_headers(<target> <header>... [EXCEPT <header>...])
# Gives <target> an include folder of its own in the build tree, include/<target>/, holding a
# symbolic link to each of its headers under the path the code includes it by
# ("platform/ui/CDialog.h"). Headers are paths or globs from the repository's root
# ("platform/ui/*.h"); EXCEPT leaves out headers of the same folder that another target owns. A
# library shows its folder to what links it; an executable keeps it to itself.
#
# Why: with the repository's root on the include path, every file saw every header, linked or
# not. With one folder per library, an include of a header whose library is not linked does not
# compile, so linking backs the floors that scripts/check-layers.sh states. Links rather than
# copies: an edited header needs no new configure, and diagnostics lead to the source. A link per
# header rather than per folder: platform/ holds the interfaces beside the backends' folders. A
# header opened through its link finds a header beside it ("Clock.h") among its own library's.
include_guard(GLOBAL)

set(LIBRARY_HEADERS_ROOT ${CMAKE_BINARY_DIR}/include)

function(library_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCEPT")
  set(headers "")
  foreach(pattern IN LISTS arg_UNPARSED_ARGUMENTS)
    # CONFIGURE_DEPENDS: a header added to a folder is linked at the next build.
    file(GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS
      RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${pattern})
    if(NOT found)
      message(FATAL_ERROR "library_headers(${target}): no header matches ${pattern}")
    endif()
    list(APPEND headers ${found})
  endforeach()
  if(arg_EXCEPT)
    list(REMOVE_ITEM headers ${arg_EXCEPT})
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
    # A header that two libraries show would be visible without linking its owner.
    foreach(header IN LISTS headers)
      get_property(owner GLOBAL PROPERTY LIBRARY_HEADER_OWNER_${header})
      if(owner AND NOT owner STREQUAL target)
        message(FATAL_ERROR "library_headers(${target}): ${header} already belongs to ${owner}")
      endif()
      set_property(GLOBAL PROPERTY LIBRARY_HEADER_OWNER_${header} ${target})
    endforeach()
  endif()

  # Made afresh at each configure: a header moved to another library leaves no link behind.
  set(folder ${LIBRARY_HEADERS_ROOT}/${target})
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS headers)
    get_filename_component(parent ${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${folder})
endfunction()
